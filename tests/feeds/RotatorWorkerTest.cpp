// The "Rotator" worker against scripted controllers on socat pseudo-terminals:
// the exact bytes of every command set, heading replies, the rounding and wrap
// of set-heading requests, silent and garbled controllers, a port that goes
// away, and the log lines of the exchanges.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "core/AppLog.h"
#include "core/MessageTarget.h"
#include "core/RegisteredMessages.h"
#include "feeds/RotatorWorker.h"
#include "support/LogLines.h"
#include "support/SerialPeer.h"
#include "support/Waits.h"

namespace {

using tvtest::kSilenceReplyByteWaitMs;
using tvtest::kTerminatedReplyByteWaitMs;
using tvtest::LogHas;
using tvtest::LogTexts;

using Comms = CBackgroundThreadComms;

// A controller that keeps a heading and answers in the command set's way.
// GS-232A "+0hhh", GS-232B "AZ=hhh", DCU-1 ";hhh"; an ERC Mini also answers
// its parameter queries, with rPRO<nMiniProtocol>.
struct SController {
    // Held in whole degrees. It is changed by a set command and echoed in every heading reply.
    int nHeading = 123;
    // Returned in the reply to "rPRO\r". The worker takes it as the command set to use: 1 selects
    // GS-232B and 2 selects DCU-1.
    int nMiniProtocol = 1;
    char cFormat = 'B'; // 'A' GS-232A, 'B' GS-232B, 'D' DCU-1

    // Maps one complete command to its reply text, and an empty string means no reply is sent. Any
    // format other than 'A' answers "C\r" in the "AZ=" form.
    std::string Answer(const std::string& strCommand)
    {
        char sz[64];
        if (strCommand == "C\r") {
            std::snprintf(sz, sizeof sz, cFormat == 'A' ? "+0%03d\r\n" : "AZ=%03d\r\n", nHeading);
            return sz;
        }
        if (strCommand == "AI1;") {
            std::snprintf(sz, sizeof sz, "AI1;%03d;", nHeading);
            return sz;
        }
        // The set commands "M007\r" and "AP1007;" both store 7. The store happens before the query
        // checks below, and a set gets no reply.
        int n = 0;
        if (std::sscanf(strCommand.c_str(), "M%d", &n) == 1 || std::sscanf(strCommand.c_str(), "AP1%d;", &n) == 1)
            nHeading = n;
        if (strCommand == "rPRO\r") return "rPRO" + std::to_string(nMiniProtocol) + "\r";
        // Every other five-character query starting with 'r' gets its four-character name followed
        // by 7. For example, "rPSR\r" is answered with "rPSR7\r", which the worker logs as "rPSR
        // 7".
        if (strCommand.size() == 5 && strCommand[0] == 'r') return strCommand.substr(0, 4) + "7\r";
        return {};
    }
};

// Each test gets a fresh socat pair, an empty application log and a running worker named
// "Rotator". The helpers below block until the worker has served a request, so every check after
// them sees what the worker posted.
class RotatorWorkerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_pair.Start()) << "socat did not start";
        // Cleared so that LogHas and LogTexts see only this test's lines.
        CAppLog::Get().Clear();
        m_worker.SetThreadName("Rotator");
        m_worker.SetPriority(-1);
        ASSERT_TRUE(m_worker.Start());
    }

    // Queues the request and waits until the worker has served it.
    void Serve(const CBackgroundRequest& request)
    {
        // The worker's own request object is allocated for the code and then overwritten with the
        // prepared request, so every field the test filled in reaches the worker.
        CBackgroundRequest* p = m_worker.AllocRequest(request.m_nRequest);
        *p = request;
        m_worker.QueueRequest(p);
        ASSERT_TRUE(m_worker.WaitForQueue(tvtest::kMustComeMs));
    }

    // The reply format is set before the controller starts answering. strSingles lists characters
    // taken as whole commands on their own, as "U" and "D" are in the ERC Mini DCU-1 test.
    void StartController(char cFormat, std::string strSingles = "")
    {
        m_state.cFormat = cFormat;
        m_pController = std::make_unique<tvtest::CScriptedController>(
            m_pair.ControllerPath(), [this](const std::string& str) { return m_state.Answer(str); }, "\r;",
            std::move(strSingles));
        ASSERT_TRUE(m_pController->IsOpen());
    }

    // With no reply target, requests that only answer when asked post nothing; the close test
    // relies on this.
    CBackgroundRequest Request(int nCode, int nParam1 = 0, IMessageTarget* pReply = nullptr)
    {
        CBackgroundRequest r;
        r.m_nRequest = nCode;
        r.m_nParam1 = nParam1;
        r.m_pReplyWnd = pReply;
        return r;
    }

    // Opens with the protocol type; returns the port status posted.
    std::int64_t Open(int nType)
    {
        // The protocol type goes in the first parameter, and the device path and baud rate travel
        // as strings. The port status posted back carries 101 in wParam. Its lParam is 1 for an
        // open port and 0 for a failed one.
        CBackgroundRequest r = Request(Comms::ROTATOR_OPEN, nType, &m_frame);
        r.m_strParam1 = m_pair.DevicePath();
        r.m_strParam2 = "9600";
        Serve(r);
        auto msg = m_frame.Take();
        EXPECT_TRUE(msg);
        // -99 cannot be mistaken for either port status, so a missing message is plain in the
        // failure output.
        if (!msg) return -99;
        EXPECT_EQ(msg->nMsg, tvmsg::Terravane::nMsgPortStatus);
        EXPECT_EQ(msg->wParam, 101);
        return msg->lParam;
    }

    // The heading message posted for the request (lParam), or -99.
    std::int64_t Heading(int nCode, int nParam1 = 0)
    {
        // The posted lParam is the heading in tenths of a degree: a controller at 45 degrees gives
        // 450. When the heading is unknown, it carries kHeading10Unknown.
        Serve(Request(nCode, nParam1, &m_frame));
        auto msg = m_frame.Take();
        // -99 means nothing was posted at all, which is not the same as kHeading10Unknown.
        if (!msg) return -99;
        EXPECT_EQ(msg->nMsg, tvmsg::Terravane::nMsgHeading10);
        EXPECT_EQ(msg->wParam, 0);
        return msg->lParam;
    }

    tvtest::CSocatPtyPair m_pair;
    SController m_state;
    std::unique_ptr<tvtest::CScriptedController> m_pController;
    CQueuedMessageTarget m_frame;
    // Members are destroyed in reverse order. The worker therefore goes before the message target
    // it posts to, the controller and the pty pair.
    Comms m_worker;
};

} // namespace

TEST(RotatorWorkerArithmetic, SetHeadingRoundsAndWraps)
{
    const std::pair<int, int> aCases[] = {{3594, 359}, {3595, 0}, {-5, 0},     {-15, 359},   {0, 0},
                                          {4, 0},      {5, 1},    {1234, 123}, {10000, 280}, {-3600, 1}};
    for (const auto& [nTenths, nDegrees] : aCases)
        EXPECT_EQ(Comms::DegreesFromTenths(nTenths), nDegrees) << nTenths;
}

// Under protocol 0, "AZ=" replies are refused. Under protocol 1, "AZ=" or bare digits are
// accepted, and reading stops at the first non-digit, so the elevation after the space is ignored.
// A reply with no digits, or a negative value under protocol 1, gives -1.
TEST(RotatorProtocolParsing, GS232Replies)
{
    struct SCase {
        int nProtocol;
        const char* pszReply;
        int nHeading;
    } aCases[] = {
        {0, "+0270\r\n", 270},     {0, "+0123", 123},     {1, "AZ=045\r\n", 45}, {1, "123\r", 123},
        {1, "AZ=123 EL=045", 123}, {0, "AZ=045\r\n", -1}, {0, "", -1},           {1, "xyz\r\n", -1},
        {1, "AZ=\r\n", -1},        {0, "  -0\r\n", 0},    {1, "-5\r\n", -1},     {0, "+0000\r\n", 0},
        {3, "+0090\r\n", 90},      {4, "AZ=091\r\n", 91}, {7, "180\r\n", 180},
    };
    for (const SCase& c : aCases)
        EXPECT_EQ(CProtocolBase::ParseGS232Azimuth(c.nProtocol, c.pszReply), c.nHeading)
            << c.nProtocol << " " << c.pszReply;
}

// The heading is the digit field after the first semicolon, or the bare digits when there is none.
// "12;345;678" gives 345, a four-digit field is refused and a non-digit inside the field is
// refused. The optional second argument receives the field's text.
TEST(RotatorProtocolParsing, DCU1Replies)
{
    struct SCase {
        const char* pszReply;
        int nHeading;
    } aCases[] = {
        {"AI1;045;", 45}, {";045", 45},        {"AI1;0450;", -1}, {"AI1;", -1},
        {"", -1},         {"12;345;678", 345}, {"000", 0},        {"4a5;", -1},
    };
    for (const SCase& c : aCases)
        EXPECT_EQ(CProtocolBase::ParseDCU1Azimuth(c.pszReply), c.nHeading) << c.pszReply;
    std::string strPiece;
    CProtocolBase::ParseDCU1Azimuth("AI1;045;", &strPiece);
    EXPECT_EQ(strPiece, "045");
}

// These indices are the protocol types passed to Open, and any index beyond 4 reads "Unknown".
TEST(RotatorProtocolParsing, ProtocolNames)
{
    EXPECT_STREQ(CProtocolBase::GetProtocolName(0), "GS232A");
    EXPECT_STREQ(CProtocolBase::GetProtocolName(1), "GS232B");
    EXPECT_STREQ(CProtocolBase::GetProtocolName(2), "DCU-1");
    EXPECT_STREQ(CProtocolBase::GetProtocolName(3), "ERC Mini");
    EXPECT_STREQ(CProtocolBase::GetProtocolName(4), "ERC V4");
    EXPECT_STREQ(CProtocolBase::GetProtocolName(9), "Unknown");
}

// Until a port has been opened there is no protocol object. Requests of every kind, even those
// with a reply target, post nothing.
TEST_F(RotatorWorkerTest, NothingHappensBeforeTheFirstOpen)
{
    for (int nCode : {Comms::ROTATOR_GET_HEADING, Comms::ROTATOR_SET_HEADING, Comms::ROTATOR_STOP,
                      Comms::ROTATOR_ROTATE_CW, Comms::ROTATOR_ROTATE_CCW})
        Serve(Request(nCode, 900, &m_frame));
    EXPECT_EQ(m_frame.Count(), 0u);
    EXPECT_EQ(m_worker.GetProtocol(), nullptr);
}

namespace {

// The bytes a command set sends for each operation: one case per command
// set (each move and stop waits for the line to fall silent).
struct SCommandSet {
    const char* pszName;
    int nType;
    char cFormat;
    // The commands each operation sends, in order. astrSet7 holds those for a set to 70 tenths,
    // which is 7 degrees.
    std::vector<std::string> astrCW, astrCCW, astrStop, astrSet7;
    // The heading query, which a set must also send as its read-back.
    std::string strGet;

    // Makes gtest print only the command set's name for a failing case.
    friend void PrintTo(const SCommandSet& c, std::ostream* pOut) { *pOut << c.pszName; }
};

class RotatorCommandBytesTest : public RotatorWorkerTest, public ::testing::WithParamInterface<SCommandSet> {};

} // namespace

TEST_P(RotatorCommandBytesTest, EveryOperationSendsTheBytesOfTheCommandSet)
{
    const SCommandSet& c = GetParam();
    // Each move ends on silence; a heading's reply may come as late as it
    // does.
    m_worker.SetReplyByteTimeoutForTests(kSilenceReplyByteWaitMs, tvtest::kMustComeMs);
    StartController(c.cFormat);
    ASSERT_EQ(Open(c.nType), 1);
    // Commands are cleared first, so each comparison covers only the bytes of the operation just
    // served.
    auto expect = [&](int nCode, int nParam, const std::vector<std::string>& astr) {
        m_pController->ClearCommands();
        Serve(Request(nCode, nParam, &m_frame));
        ASSERT_TRUE(m_pController->WaitForCommands(astr.size()));
        EXPECT_EQ(m_pController->Commands(), astr);
    };
    expect(Comms::ROTATOR_ROTATE_CW, 0, c.astrCW);
    expect(Comms::ROTATOR_ROTATE_CCW, 0, c.astrCCW);
    expect(Comms::ROTATOR_STOP, 0, c.astrStop);
    m_pController->ClearCommands();
    // A set must send its command and then the heading query. It posts the read-back, 70, which is
    // the controller's stored 7 degrees times 10.
    EXPECT_EQ(Heading(Comms::ROTATOR_SET_HEADING, 70), 70);
    std::vector<std::string> astrSet = c.astrSet7;
    astrSet.push_back(c.strGet);
    ASSERT_TRUE(m_pController->WaitForCommands(astrSet.size()));
    EXPECT_EQ(m_pController->Commands(), astrSet);
    m_pController->ClearCommands();
    EXPECT_EQ(Heading(Comms::ROTATOR_GET_HEADING), 70);
    ASSERT_TRUE(m_pController->WaitForCommands(1));
    EXPECT_EQ(m_pController->Commands(), std::vector<std::string>{c.strGet});
}

// ErcV4, type 4, sends the same bytes as GS-232B. The DCU-1 set moves to 359 or 000 for the two
// turning directions and then starts the move with "AM1;". The last argument names each instance
// after its command set.
INSTANTIATE_TEST_SUITE_P(
    EveryCommandSet, RotatorCommandBytesTest,
    ::testing::Values(
        SCommandSet{"GS232A", 0, 'A', {"R\r"}, {"L\r"}, {"A\r"}, {"M007\r"}, "C\r"},
        SCommandSet{"GS232B", 1, 'B', {"R\r"}, {"L\r"}, {"A\r"}, {"M007\r"}, "C\r"},
        SCommandSet{"ErcV4", 4, 'B', {"R\r"}, {"L\r"}, {"A\r"}, {"M007\r"}, "C\r"},
        SCommandSet{"DCU1", 2, 'D', {"AP1359;", "AM1;"}, {"AP1000;", "AM1;"}, {"ST1;"}, {"AP1007;", "AM1;"}, "AI1;"}),
    [](const ::testing::TestParamInfo<SCommandSet>& param) { return std::string(param.param.pszName); });

// Opening type 3 sends fifteen parameter queries in exactly this order. The reply to rPRO picks
// the command set, and each answer is logged with its label, its code and its value.
TEST_F(RotatorWorkerTest, ErcMiniAsksForItsParametersAndUsesTheCommandSetItReports)
{
    m_state.nMiniProtocol = 1;
    m_worker.SetReplyByteTimeoutForTests(kTerminatedReplyByteWaitMs); // every reply ends on a terminator
    StartController('B');
    ASSERT_EQ(Open(3), 1);
    const std::vector<std::string> astrQueries = {"rFMW\r", "rBAU\r", "rPRO\r", "rANR\r", "rANL\r",
                                                  "rCAR\r", "rCAL\r", "rDBM\r", "rPSR\r", "rPSL\r",
                                                  "rTOL\r", "rAOF\r", "rSPF\r", "rSPL\r", "rSPH\r"};
    ASSERT_TRUE(m_pController->WaitForCommands(astrQueries.size()));
    EXPECT_EQ(m_pController->Commands(), astrQueries);
    ASSERT_NE(m_worker.GetProtocol(), nullptr);
    EXPECT_EQ(m_worker.GetProtocol()->GetProtocol(), 1);
    const std::string strPrefix = m_pair.DevicePath() + ": ";
    EXPECT_TRUE(LogHas(strPrefix + "ERC-Mini Protocol                rPRO 1"));
    EXPECT_TRUE(LogHas(strPrefix + "ERC-Mini Programmable stop right rPSR 7"));
    EXPECT_TRUE(LogHas(strPrefix + "Protocol = 1, GS232B"));

    // GS-232B parsing: "AZ=045".
    m_state.nHeading = 45;
    // The controller's 45 degrees arrives as 450 tenths through GS-232B parsing.
    EXPECT_EQ(Heading(Comms::ROTATOR_GET_HEADING), 450);
}

TEST_F(RotatorWorkerTest, ErcMiniWithDcu1Commands)
{
    // Protocol 2 makes the Mini use DCU-1 commands. It turns with single "U" and "D" bytes and
    // stops with "AS1;", unlike the plain DCU-1 set above. Setting a heading still sends "AP1007;"
    // followed by "AI1;".
    m_state.nMiniProtocol = 2;
    m_worker.SetReplyByteTimeoutForTests(kSilenceReplyByteWaitMs, tvtest::kMustComeMs);
    StartController('D', "UD");
    ASSERT_EQ(Open(3), 1);
    EXPECT_EQ(m_worker.GetProtocol()->GetProtocol(), 2);
    auto expect = [&](int nCode, int nParam, const std::vector<std::string>& astr) {
        m_pController->ClearCommands();
        Serve(Request(nCode, nParam, &m_frame));
        ASSERT_TRUE(m_pController->WaitForCommands(astr.size()));
        EXPECT_EQ(m_pController->Commands(), astr);
    };
    expect(Comms::ROTATOR_ROTATE_CW, 0, {"U"});
    expect(Comms::ROTATOR_ROTATE_CCW, 0, {"D"});
    expect(Comms::ROTATOR_STOP, 0, {"AS1;"});
    // Discards one posted message, so Heading below takes the set's own answer.
    m_frame.Take();
    m_pController->ClearCommands();
    EXPECT_EQ(Heading(Comms::ROTATOR_SET_HEADING, 70), 70);
    ASSERT_TRUE(m_pController->WaitForCommands(2));
    EXPECT_EQ(m_pController->Commands(), (std::vector<std::string>{"AP1007;", "AI1;"}));
}

TEST_F(RotatorWorkerTest, SilentErcMiniFallsBackToGS232A)
{
    // The port's own wait for each reply byte: the silence is the point.
    m_pController = std::make_unique<tvtest::CScriptedController>(m_pair.ControllerPath(), nullptr);
    ASSERT_EQ(Open(3), 1);
    EXPECT_EQ(m_worker.GetProtocol()->GetProtocol(), 0);
    EXPECT_TRUE(LogHas(m_pair.DevicePath() + ": Protocol = 0, GS232A"));
    // A silent controller's heading is unknown, not north.
    EXPECT_EQ(Heading(Comms::ROTATOR_GET_HEADING), kHeading10Unknown);
}

// A set posts the controller's stored degrees times 10. For example, 10000 tenths sends "M280\r"
// and posts 2800.
TEST_F(RotatorWorkerTest, SetHeadingSendsTheRoundedAndWrappedDegrees)
{
    m_worker.SetReplyByteTimeoutForTests(kSilenceReplyByteWaitMs, tvtest::kMustComeMs);
    StartController('B');
    ASSERT_EQ(Open(1), 1);
    const std::pair<int, const char*> aCases[] = {
        {3594, "M359\r"}, {3595, "M000\r"}, {-5, "M000\r"}, {-15, "M359\r"}, {10000, "M280\r"}};
    for (const auto& [nTenths, pszCommand] : aCases) {
        m_pController->ClearCommands();
        const std::int64_t nPosted = Heading(Comms::ROTATOR_SET_HEADING, nTenths);
        ASSERT_TRUE(m_pController->WaitForCommands(1));
        EXPECT_EQ(m_pController->Commands().front(), pszCommand) << nTenths;
        EXPECT_EQ(nPosted, m_state.nHeading * 10) << nTenths;
    }
}

TEST_F(RotatorWorkerTest, TraceSetBeforeTheOpenIsAppliedAndMovesAreAlwaysTraced)
{
    m_worker.SetReplyByteTimeoutForTests(kSilenceReplyByteWaitMs, tvtest::kMustComeMs);
    StartController('A');
    // The trace is requested before any port is open. The check below shows the protocol opened
    // afterwards carries it.
    Serve(Request(Comms::ROTATOR_SET_TRACE, 1));
    ASSERT_EQ(Open(0), 1);
    EXPECT_TRUE(m_worker.GetProtocol()->m_bTrace);
    CAppLog::Get().Clear();
    m_state.nHeading = 270;
    EXPECT_EQ(Heading(Comms::ROTATOR_GET_HEADING), 2700);
    // Traced, a query logs its bytes with control characters shown in angle brackets, the
    // command's label, the reply and a "-" line.
    EXPECT_EQ(LogTexts(), (std::vector<std::string>{"Write: C<0D> [Get Azimuth]", "Reply: +0270<0D><0A>", "-"}));

    // With the trace off, a move is logged all the same, its read-back not.
    Serve(Request(Comms::ROTATOR_SET_TRACE, 0));
    EXPECT_FALSE(m_worker.GetProtocol()->m_bTrace);
    CAppLog::Get().Clear();
    EXPECT_EQ(Heading(Comms::ROTATOR_SET_HEADING, 70), 70);
    EXPECT_EQ(LogTexts(), (std::vector<std::string>{"Write: M007<0D> [Set Azimuth = 7\xC2\xB0]", "Reply:", "-"}));
    CAppLog::Get().Clear();
    Serve(Request(Comms::ROTATOR_STOP));
    EXPECT_TRUE(LogHas("Write: A<0D> [Stop]"));
    CAppLog::Get().Clear();
    EXPECT_EQ(Heading(Comms::ROTATOR_GET_HEADING), 70);
    // An untraced heading query writes nothing to the log.
    EXPECT_EQ(CAppLog::Get().GetCount(), 0u);
}

TEST_F(RotatorWorkerTest, Dcu1HeadingIsLoggedWithThePieceWhenTraced)
{
    m_worker.SetReplyByteTimeoutForTests(kSilenceReplyByteWaitMs, tvtest::kMustComeMs);
    StartController('D');
    Serve(Request(Comms::ROTATOR_SET_TRACE, 1));
    ASSERT_EQ(Open(2), 1);
    m_state.nHeading = 45;
    EXPECT_EQ(Heading(Comms::ROTATOR_GET_HEADING), 450);
    // The traced DCU-1 reading logs the heading together with the three-digit field it came from,
    // in parentheses.
    EXPECT_TRUE(LogHas(m_pair.DevicePath() + ": Azimuth = 45\xC2\xB0 (045)"));
    EXPECT_TRUE(LogHas("Reply: AI1;045;"));
}

// A close without a reply target posts nothing and leaves the protocol object in place but closed.
// A close with a target posts port status 0.
TEST_F(RotatorWorkerTest, CloseAnswersOnlyWhenAskedAndLeavesTheProtocolClosed)
{
    StartController('B');
    ASSERT_EQ(Open(1), 1);
    Serve(Request(Comms::ROTATOR_CLOSE));
    EXPECT_EQ(m_frame.Count(), 0u);
    EXPECT_FALSE(m_worker.GetProtocol()->IsOpen());
    // A heading request on the closed port reads as unknown.
    EXPECT_EQ(Heading(Comms::ROTATOR_GET_HEADING), kHeading10Unknown);
    Serve(Request(Comms::ROTATOR_CLOSE, 0, &m_frame));
    auto msg = m_frame.Take();
    ASSERT_TRUE(msg);
    EXPECT_EQ(msg->nMsg, tvmsg::Terravane::nMsgPortStatus);
    EXPECT_EQ(msg->wParam, 101);
    EXPECT_EQ(msg->lParam, 0);
}

TEST_F(RotatorWorkerTest, OpenErrorAsksForAMessageBoxAndReportsThePortClosed)
{
    CBackgroundRequest r = Request(Comms::ROTATOR_OPEN, 1, &m_frame);
    r.m_strParam1 = m_pair.DevicePath() + "-missing";
    r.m_strParam2 = "9600";
    Serve(r);
    // The failure posts a message box with the system error text first, and then port status 0.
    auto box = m_frame.Take();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->nMsg, tvmsg::Terravane::nMsgMessageBox);
    const auto* pBox = std::any_cast<CMessageBoxRequest>(&box->payload);
    ASSERT_TRUE(pBox);
    EXPECT_EQ(pBox->strText, "Error opening " + r.m_strParam1 + " - No such file or directory");
    auto status = m_frame.Take();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->nMsg, tvmsg::Terravane::nMsgPortStatus);
    EXPECT_EQ(status->lParam, 0);
    // No protocol line is logged, because a port that failed to open is never initialised.
    EXPECT_FALSE(LogHas(m_pair.DevicePath() + "-missing: Protocol = 1, GS232B")); // not initialised
}

TEST_F(RotatorWorkerTest, GarbledRepliesReadAsUnknownAndTheLinkGoesOn)
{
    // The reply is captured by reference, so changing it below changes what the controller sends
    // next.
    std::string strReply = "\xFFxyz\r\n";
    m_worker.SetReplyByteTimeoutForTests(kTerminatedReplyByteWaitMs); // every reply ends on a line feed
    m_pController = std::make_unique<tvtest::CScriptedController>(
        m_pair.ControllerPath(), [&](const std::string& str) { return str == "C\r" ? strReply : std::string(); });
    Serve(Request(Comms::ROTATOR_SET_TRACE, 1));
    ASSERT_EQ(Open(1), 1);
    EXPECT_EQ(Heading(Comms::ROTATOR_GET_HEADING), kHeading10Unknown);
    // The unreadable byte is logged in hex inside angle brackets. The heading is unknown, but the
    // port stays open, as the good reply read below shows.
    EXPECT_TRUE(LogHas("Reply: <FF>xyz<0D><0A>"));
    strReply = "AZ=200\r\n";
    EXPECT_EQ(Heading(Comms::ROTATOR_GET_HEADING), 2000);
}

TEST_F(RotatorWorkerTest, PortThatGoesAwayEndsTheConnectionAndReconnectingWorks)
{
    // The hung-up line, and later a heading's line feed, end the exchanges.
    m_worker.SetReplyByteTimeoutForTests(kTerminatedReplyByteWaitMs);
    m_pController = std::make_unique<tvtest::CScriptedController>(m_pair.ControllerPath(), [&](const std::string&) {
        // The pair is stopped inside the answer callback, so the worker is mid-exchange when the
        // line goes.
        m_pair.Stop(); // unplugged in the middle of the exchange
        return std::string();
    });
    ASSERT_EQ(Open(1), 1);
    EXPECT_EQ(Heading(Comms::ROTATOR_GET_HEADING), kHeading10Unknown);
    auto box = m_frame.Take();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->nMsg, tvmsg::Terravane::nMsgMessageBox);
    const auto* pBox = std::any_cast<CMessageBoxRequest>(&box->payload);
    ASSERT_TRUE(pBox);
    // The loss is reported with the system error text, followed by port status 0.
    EXPECT_EQ(pBox->strText, "The connection to " + m_pair.DevicePath() + " was lost - Input/output error");
    auto status = m_frame.Take();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->nMsg, tvmsg::Terravane::nMsgPortStatus);
    EXPECT_EQ(status->lParam, 0);
    // Reported once: later requests on the dead port post only their answer.
    EXPECT_EQ(Heading(Comms::ROTATOR_GET_HEADING), kHeading10Unknown);
    // After the heading, nothing is left queued: no second message box and no second status.
    EXPECT_EQ(m_frame.Count(), 0u);

    // The adapter is back: connecting again works.
    m_pController.reset();
    ASSERT_TRUE(m_pair.Start());
    StartController('B');
    ASSERT_EQ(Open(1), 1);
    m_state.nHeading = 17;
    // The new controller's 17 degrees reads as 170, so the reopened port works.
    EXPECT_EQ(Heading(Comms::ROTATOR_GET_HEADING), 170);
}
