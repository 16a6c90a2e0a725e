// The tracking server over the DDE layer, with the server in this process and
// each client a separate process (dde_test_peer): advised texts byte for
// byte, requests, the "TUNE ON"/"TUNE OFF" poke, the service following the
// interface, the end of conversations, the private socket folder, wxWidgets'
// own client, and peers on either side that claim more than the link's
// bounds.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/dde/DDEWire.h"
#include "platform/dde/gui/DDE.h"
#include "platform/dde/gui/DDEClient.h"
#include "platform/dde/gui/TrackingServer.h"
#include "support/ChildProcess.h"
#include "support/RawDDEClients.h"
#include "support/TestSupport.h"
#include "support/Waits.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string Hex(const std::string& str)
{
    std::string strHex;
    char buf[4];
    for (unsigned char c : str) {
        std::snprintf(buf, sizeof buf, "%02x", c);
        strHex += buf;
    }
    return strHex;
}

// The resident memory of this process, in KiB.
long ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string strLine;
    while (std::getline(status, strLine))
        if (strLine.rfind("VmRSS:", 0) == 0) return std::stol(strLine.substr(6));
    return -1;
}

// A message that claims a name or data of nClaimed bytes after strHead (its
// code and any fields before), and gives the first four bytes of it.
std::string Claim(const std::string& strHead, std::uint32_t nClaimed)
{
    std::string str = strHead;
    for (int i = 0; i < 4; ++i)
        str.push_back(static_cast<char>((nClaimed >> (8 * i)) & 0xFF));
    return str + "Trac";
}

constexpr std::uint32_t kHugeClaim = 256u << 20; // 256 MiB

// The bytes a client receives for a text: the text and its zero.
std::string WithZero(const std::string& str)
{
    return str + std::string(1, '\0');
}

// The server side: wxWidgets without a display, one event loop, the
// instance and its service object.
class TrackingServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pInit = std::make_unique<wxInitializer>();
        ASSERT_TRUE(m_pInit->IsOk());
        m_pLoop.reset(wxAppConsole::GetInstance()->GetTraits()->CreateEventLoop());
        m_pActivator = std::make_unique<wxEventLoopActivator>(m_pLoop.get());
        m_pInstance = std::make_unique<CDDEInstance>();
        m_pInstance->m_fnLog = [this](const std::string& str) { m_astrLog.push_back(str); };
        ASSERT_TRUE(m_pInstance->Initialize()) << m_pInstance->GetLastErrorText();
        m_pServer = std::make_unique<CDDEServer>(*m_pInstance);
        // The peers answer at once: a client waits as long as a slow machine may need.
        CDDEClient::SetAnswerTimeout(tvtest::kMustCome);
    }
    void TearDown() override
    {
        CDDEClient::SetAnswerTimeout(CDDEClient::kAnswerTimeout);
        m_pServer.reset();
        m_pInstance.reset();
        m_pActivator.reset();
        m_pLoop.reset();
        m_pInit.reset();
    }

public:
    // Runs the event loop until the condition holds (at most the shared limit).
    bool PumpUntilPublic(const std::function<bool()>& fnDone)
    {
        const auto tEnd = Clock::now() + tvtest::kMustCome;
        while (!fnDone()) {
            if (Clock::now() > tEnd) return false;
            m_pLoop->DispatchTimeout(10);
            wxAppConsole::GetInstance()->ProcessPendingEvents();
        }
        return true;
    }

protected:
    std::size_t ConversationCount() const { return m_pServer->m_listConnections.size(); }
    bool HasLogLine(const std::string& str) const
    {
        for (const auto& s : m_astrLog)
            if (s == str) return true;
        return false;
    }

    std::unique_ptr<wxInitializer> m_pInit;
    std::unique_ptr<wxEventLoopBase> m_pLoop;
    std::unique_ptr<wxEventLoopActivator> m_pActivator;
    std::unique_ptr<CDDEInstance> m_pInstance;
    std::unique_ptr<CDDEServer> m_pServer;
    std::vector<std::string> m_astrLog;
    int m_nTrackerMode = 0;
};

// One client process and the lines it reports.
class CPeer {
public:
    CPeer(TrackingServer* pTest, std::vector<std::string> astrArgs) : m_pTest(pTest)
    {
        astrArgs.insert(astrArgs.begin(), (tvtest::CChildProcess::TestExeFolder() / "dde_test_peer").string());
        m_process.Start(std::move(astrArgs));
    }

    // Runs the server's loop until the peer reports a line starting with
    // strPrefix (returned), or "" when the peer ends first (or the shared
    // limit passes).
    std::string WaitFor(const std::string& strPrefix)
    {
        std::string strFound;
        m_pTest->PumpUntilPublic([&] {
            m_process.ReadAvailable();
            while (m_nNext < m_process.Lines().size()) {
                const std::string& s = m_process.Lines()[m_nNext++];
                if (s.rfind(strPrefix, 0) == 0) {
                    strFound = s;
                    return true;
                }
            }
            return m_process.AtEnd();
        });
        return strFound;
    }
    // Every line reported so far.
    const std::vector<std::string>& Lines()
    {
        m_process.ReadAvailable();
        return m_process.Lines();
    }

private:
    TrackingServer* m_pTest;
    tvtest::CChildProcess m_process;
    std::size_t m_nNext = 0;
};

struct SInterface {
    int nFormat;
    const char* pszService;
    const char* pszTopic;
    const char* pszItem;
    const char* pszText1;
    const char* pszText2;
};

const SInterface kInterfaces[] = {
    {1, "NFW32", "NFW_DATA", "NFW_SERVER", "ISS-(ZARYA) AZ:123.5 EL:+45.7 RR:-3.1234567891 AH:Y",
     "MOON AZ:270.0 EL:+0.0 RR:0.0100000000 AH:N"},
    {2, "Orbitron", "Tracking", "TrackingData", "SNISS-(ZARYA) AZ123.5 EL45.7 DN100000000 UP100000000",
     "SNMOON AZ2.0 EL0.0 DN100000000 UP1000"},
};

} // namespace

TEST_F(TrackingServer, AdvisedTextsArriveByteForByte)
{
    for (const SInterface& itf : kInterfaces) {
        SwitchTrackerService(*m_pServer, m_nTrackerMode, itf.nFormat);
        ASSERT_TRUE(m_pServer->IsRegistered(itf.pszService));
        CPeer peer(this, {itf.pszService, itf.pszTopic, itf.pszItem, "advise", "2"});
        ASSERT_EQ(peer.WaitFor("ADVISING"), "ADVISING") << itf.pszService;
        ASSERT_EQ(ConversationCount(), 1u);
        EXPECT_TRUE(
            HasLogLine(std::string("DDE Server, Connect, Topic=") + itf.pszTopic + ", Service=" + itf.pszService));
        for (const char* pszText : {itf.pszText1, itf.pszText2}) {
            PublishTrackingText(*m_pInstance, itf.nFormat, pszText);
            const std::string strBytes = WithZero(pszText);
            EXPECT_EQ(peer.WaitFor("DATA"), "DATA " + std::to_string(strBytes.size()) + " 1 " + Hex(strBytes))
                << itf.pszService;
        }
        // The second text has 40 characters: 41 bytes with the zero.
        if (std::strlen(itf.pszText2) == 40) {
            EXPECT_EQ(WithZero(itf.pszText2).size(), 41u);
        }
        // The client ends: its conversation leaves the server's list.
        EXPECT_TRUE(PumpUntilPublic([&] { return ConversationCount() == 0; }));
        EXPECT_TRUE(HasLogLine("DDE Server, Interface terminated"));
    }
}

TEST_F(TrackingServer, UpdatesWaitForTheClientsAcknowledgement)
{
    SwitchTrackerService(*m_pServer, m_nTrackerMode, 2);
    CPeer peer(this, {"Orbitron", "Tracking", "TrackingData", "advise", "2"});
    ASSERT_EQ(peer.WaitFor("ADVISING"), "ADVISING");
    // Three texts at once: the first goes out, the newest follows the
    // acknowledgement, the one between is never sent.
    PublishTrackingText(*m_pInstance, 2, "SNA AZ1.0 EL1.0 DN100000000 UP100000000");
    PublishTrackingText(*m_pInstance, 2, "SNB AZ2.0 EL2.0 DN100000000 UP100000000");
    PublishTrackingText(*m_pInstance, 2, "SNC AZ3.0 EL3.0 DN100000000 UP100000000");
    EXPECT_EQ(peer.WaitFor("DATA"), "DATA 40 1 " + Hex(WithZero("SNA AZ1.0 EL1.0 DN100000000 UP100000000")));
    EXPECT_EQ(peer.WaitFor("DATA"), "DATA 40 1 " + Hex(WithZero("SNC AZ3.0 EL3.0 DN100000000 UP100000000")));
}

TEST_F(TrackingServer, RequestAnswersTheLastTextOfTheInterface)
{
    SwitchTrackerService(*m_pServer, m_nTrackerMode, 1);
    PublishTrackingText(*m_pInstance, 1, "AO-7 AZ:1.0 EL:+2.0 RR:0.0000000000 AH:Y"); // no client yet: kept
    PublishTrackingText(*m_pInstance, 0, "not kept");                                 // interface 0: nothing
    EXPECT_STREQ(m_pInstance->m_szNovaText, "AO-7 AZ:1.0 EL:+2.0 RR:0.0000000000 AH:Y");
    EXPECT_STREQ(m_pInstance->m_szOrbitronText, "");
    {
        CPeer peer(this, {"NFW32", "NFW_DATA", "NFW_SERVER", "request"});
        const std::string strBytes = WithZero("AO-7 AZ:1.0 EL:+2.0 RR:0.0000000000 AH:Y");
        EXPECT_EQ(peer.WaitFor("REPLY"), "REPLY " + std::to_string(strBytes.size()) + " " + Hex(strBytes));
    }
    {
        // The other interface's topic and item, on the same service: its (empty) text.
        CPeer peer(this, {"NFW32", "Tracking", "TrackingData", "request"});
        EXPECT_EQ(peer.WaitFor("REPLY"), "REPLY 1 00");
    }
    {
        CPeer peer(this, {"NFW32", "NFW_DATA", "Other", "request"});
        EXPECT_EQ(peer.WaitFor("NOREPLY"), "NOREPLY");
    }
}

TEST_F(TrackingServer, TunePokeIsAcknowledged)
{
    SwitchTrackerService(*m_pServer, m_nTrackerMode, 1);
    struct {
        const char* pszTopic;
        const char* pszItem;
        const char* pszText;
        const char* pszAnswer;
    } const cases[] = {
        {"NFW_DATA", "NFW_SERVER", "TUNE ON", "ACK"},   {"NFW_DATA", "NFW_SERVER", "TUNE OFF", "ACK"},
        {"Tracking", "TrackingData", "TUNE ON", "ACK"}, {"NFW_DATA", "NFW_SERVER", "tune on", "NAK"},
        {"NFW_DATA", "NFW_SERVER", "TUNE ON ", "NAK"},  {"NFW_DATA", "TrackingData", "TUNE ON", "NAK"},
        {"Other", "NFW_SERVER", "TUNE OFF", "NAK"},
    };
    for (const auto& c : cases) {
        CPeer peer(this, {"NFW32", c.pszTopic, c.pszItem, "poke", c.pszText});
        EXPECT_EQ(peer.WaitFor(c.pszAnswer[0] == 'A' ? "ACK" : "NAK"), c.pszAnswer)
            << c.pszTopic << " " << c.pszItem << " '" << c.pszText << "'";
    }
    EXPECT_TRUE(HasLogLine("DDE Server, Poke"));
    EXPECT_TRUE(HasLogLine("DDE Server, Buffer: TUNE OFF"));
}

TEST_F(TrackingServer, SwitchingTheInterfaceMovesTheService)
{
    SwitchTrackerService(*m_pServer, m_nTrackerMode, 1);
    CPeer nova(this, {"NFW32", "NFW_DATA", "NFW_SERVER", "advise", "0"});
    ASSERT_EQ(nova.WaitFor("ADVISING"), "ADVISING");

    SwitchTrackerService(*m_pServer, m_nTrackerMode, 2);
    EXPECT_FALSE(std::filesystem::exists(GetDDESocketPath("NFW32")));
    EXPECT_TRUE(std::filesystem::exists(GetDDESocketPath("Orbitron")));
    {
        CPeer late(this, {"NFW32", "NFW_DATA", "NFW_SERVER", "advise", "1"});
        EXPECT_EQ(late.WaitFor("CONNECTFAIL"), "CONNECTFAIL no server for this service");
    }
    CPeer orbitron(this, {"Orbitron", "Tracking", "TrackingData", "advise", "1"});
    ASSERT_EQ(orbitron.WaitFor("ADVISING"), "ADVISING");
    const std::string strText = "SNISS AZ10.0 EL20.0 DN100000000 UP100000000";
    PublishTrackingText(*m_pInstance, 2, strText.c_str());
    EXPECT_EQ(orbitron.WaitFor("DATA"), "DATA " + std::to_string(strText.size() + 1) + " 1 " + Hex(WithZero(strText)));
    // The Nova conversation still stands but receives nothing more.
    for (const auto& s : nova.Lines())
        EXPECT_EQ(s.rfind("DATA", 0), std::string::npos) << s;

    SwitchTrackerService(*m_pServer, m_nTrackerMode, 0);
    EXPECT_FALSE(std::filesystem::exists(GetDDESocketPath("NFW32")));
    EXPECT_FALSE(std::filesystem::exists(GetDDESocketPath("Orbitron")));
    EXPECT_TRUE(HasLogLine("DDE Server, Unregistered, service=Orbitron"));
}

TEST_F(TrackingServer, ServerGoingAwayEndsTheConversation)
{
    SwitchTrackerService(*m_pServer, m_nTrackerMode, 1);
    CPeer peer(this, {"NFW32", "NFW_DATA", "NFW_SERVER", "advise", "5"});
    ASSERT_EQ(peer.WaitFor("ADVISING"), "ADVISING");
    m_pServer.reset();
    EXPECT_FALSE(std::filesystem::exists(GetDDESocketPath("NFW32")));
    EXPECT_EQ(peer.WaitFor("DISCONNECTED"), "DISCONNECTED the server ended the conversation");
}

TEST_F(TrackingServer, SocketFolderIsPrivate)
{
    SwitchTrackerService(*m_pServer, m_nTrackerMode, 1);
    struct stat st {};
    ASSERT_EQ(::stat(GetDDESocketFolder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    // A folder opened to others is closed again before use.
    ASSERT_EQ(::chmod(GetDDESocketFolder().c_str(), 0755), 0);
    EXPECT_FALSE(IsPrivateDDESocketFolder());
    EXPECT_TRUE(MakeDDESocketFolder());
    ASSERT_EQ(::stat(GetDDESocketFolder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_FALSE(IsValidDDEServiceName("../NFW32"));
    EXPECT_FALSE(IsValidDDEServiceName(""));
    EXPECT_FALSE(m_pServer->Register("a/b"));
}

TEST_F(TrackingServer, AnotherUsersProcessCannotConnect)
{
    if (::geteuid() != 0) GTEST_SKIP() << "acting as a second user needs root";
    // A runtime folder whose parents everyone may pass through, so that only
    // the socket folder's own mode keeps the other user out.
    const std::filesystem::path open = "/tmp/tv-dde-" + std::to_string(::getpid());
    std::filesystem::create_directories(open);
    ::chmod(open.c_str(), 0755);
    const std::string strOld = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    setenv("XDG_RUNTIME_DIR", open.c_str(), 1);
    SwitchTrackerService(*m_pServer, m_nTrackerMode, 1);
    const std::string strPath = GetDDESocketPath("NFW32").string();
    ASSERT_TRUE(std::filesystem::is_socket(strPath));

    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, strPath.c_str(), sizeof a.sun_path - 1);
        const int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        _exit(rc == 0 ? 1 : (errno == EACCES ? 0 : 2));
    }
    int nStatus = 0;
    ::waitpid(pid, &nStatus, 0);
    EXPECT_TRUE(WIFEXITED(nStatus));
    EXPECT_EQ(WEXITSTATUS(nStatus), 0) << "1: connected, 2: refused for another reason, 3: could not change user";
    // This user still connects.
    {
        CPeer peer(this, {"NFW32", "NFW_DATA", "NFW_SERVER", "poke", "TUNE ON"});
        EXPECT_EQ(peer.WaitFor("ACK"), "ACK");
    }
    m_pServer.reset();
    setenv("XDG_RUNTIME_DIR", strOld.c_str(), 1);
    std::error_code ec;
    std::filesystem::remove_all(open, ec);
}

// wxWidgets' own IPC client speaks to the server: the messages are the same.
TEST_F(TrackingServer, WxWidgetsOwnClientIsServed)
{
    SwitchTrackerService(*m_pServer, m_nTrackerMode, 2);
    PublishTrackingText(*m_pInstance, 2, "SNAO-7 AZ1.0 EL2.0 DN100000000 UP100000000");
    CPeer peer(this, {"wxrequest", "Orbitron", "Tracking", "TrackingData"});
    const std::string strBytes = WithZero("SNAO-7 AZ1.0 EL2.0 DN100000000 UP100000000");
    EXPECT_EQ(peer.WaitFor("REPLY"), "REPLY " + std::to_string(strBytes.size()) + " " + Hex(strBytes));
    EXPECT_TRUE(PumpUntilPublic([&] { return ConversationCount() == 0; }));
}

// A client whose message claims a name or data beyond the bounds loses its
// conversation on the claim itself, with nothing read or kept for it; the
// server serves the next client as before.
TEST_F(TrackingServer, ClaimsBeyondTheBoundsEndTheClientsConversationAtOnce)
{
    SwitchTrackerService(*m_pServer, m_nTrackerMode, 2);
    PublishTrackingText(*m_pInstance, 2, "SNAO-7 AZ1.0 EL2.0 DN100000000 UP100000000");
    const std::string strConnect = EncodeDDEMessage(EDDEMessage::Connect, "Tracking");
    const std::string strPoke = std::string(1, 3) + EncodeDDEMessage(EDDEMessage::Poke, "TrackingData", 1).substr(1, 16);
    struct {
        const char* pszWhat;
        std::string strBytes;
        const char* pszWhy;
    } const cases[] = {
        // Nine bytes: the code, the claimed length and four bytes of it.
        {"connect", Claim(std::string(1, 10), kHugeClaim), "a topic of 268435456 bytes claimed (at most 255)"},
        {"request", strConnect + Claim(std::string(1, 2), kHugeClaim), "an item name of 268435456 bytes claimed"},
        {"advise start", strConnect + Claim(std::string(1, 4), 0xFFFFFFFFu), "an item name of 4294967295 bytes"},
        {"poke data", strConnect + Claim(strPoke.substr(0, 17) + std::string(1, 1), kHugeClaim),
         "data of 268435456 bytes claimed (at most 4096)"},
        {"one byte over", strConnect + Claim(strPoke.substr(0, 17) + std::string(1, 1), 4097), "data of 4097 bytes"},
        {"unknown code", strConnect + std::string(1, 0x42), "unknown message code 66"},
        {"no connect first", Claim(std::string(1, 2), 4) + "\x01", "no connect first"},
    };
    const long nBeforeKiB = ResidentKiB();
    for (const auto& c : cases) {
        m_astrLog.clear();
        CPeer peer(this, {"rawsend", "Orbitron", Hex(c.strBytes)});
        // The peer keeps its side open: only the server's refusal closes it.
        ASSERT_EQ(peer.WaitFor("CLOSED"), "CLOSED") << c.pszWhat;
        bool bLogged = false;
        for (const std::string& str : m_astrLog)
            bLogged |= str.rfind("DDE Server, Refused a message, the conversation ends: ", 0) == 0 &&
                       str.find(c.pszWhy) != std::string::npos;
        EXPECT_TRUE(bLogged) << c.pszWhat;
        EXPECT_TRUE(PumpUntilPublic([&] { return ConversationCount() == 0; })) << c.pszWhat;
    }
    EXPECT_LT(ResidentKiB() - nBeforeKiB, 8 * 1024) << "KiB more after the claims";

    // A message that stops half-way holds no one up.
    CPeer stalled(this, {"rawsend", "Orbitron", Hex(strConnect + Claim(strPoke.substr(0, 17) + std::string(1, 1), 100))});
    ASSERT_EQ(stalled.WaitFor("RECEIVED"), "RECEIVED 0a");
    CPeer peer(this, {"Orbitron", "Tracking", "TrackingData", "request"});
    const std::string strBytes = WithZero("SNAO-7 AZ1.0 EL2.0 DN100000000 UP100000000");
    EXPECT_EQ(peer.WaitFor("REPLY"), "REPLY " + std::to_string(strBytes.size()) + " " + Hex(strBytes));
}

// The client reads the server's messages within the same bounds: a claim
// ends the conversation at once (not at the answer's time limit), with the
// reason kept and nothing read for it.
TEST_F(TrackingServer, TheClientRefusesAServersClaimsBeyondTheBounds)
{
    const std::string strAdviseClaim = Claim(EncodeDDEMessage(EDDEMessage::Advise, "TrackingData", 1).substr(0, 17) +
                                             std::string(1, 1), kHugeClaim);
    struct {
        const char* pszWhat;
        std::vector<std::string> astrAnswers; // after the connect, after the next call
        bool bRequest;                        // the call after the connect: a request, else an advise start
        const char* pszWhy;
    } const cases[] = {
        {"request reply", {"0a", Hex(Claim(std::string(1, 8), kHugeClaim))}, true,
         "data of 268435456 bytes claimed (at most 4096)"},
        {"advise data", {"0a", "04" + Hex(strAdviseClaim)}, false, "data of 268435456 bytes claimed"},
        {"advise item", {"0a", "04" + Hex(Claim(std::string(1, 6), kHugeClaim))}, false,
         "an item name of 268435456 bytes claimed"},
        {"connect answer", {Hex(Claim(std::string(1, 6), kHugeClaim))}, false, "an item name of 268435456 bytes"},
    };
    const long nBeforeKiB = ResidentKiB();
    for (const auto& c : cases) {
        std::vector<std::string> astrArgs = {"rawserve", "Orbitron"};
        astrArgs.insert(astrArgs.end(), c.astrAnswers.begin(), c.astrAnswers.end());
        CPeer server(this, astrArgs);
        ASSERT_EQ(server.WaitFor("SERVING"), "SERVING") << c.pszWhat;
        CDDEClient client;
        bool bGone = false;
        client.m_fnDisconnected = [&] { bGone = true; };
        std::string strError;
        const bool bConnected = client.Connect("Orbitron", "Tracking", &strError);
        if (c.astrAnswers.size() == 1) {
            EXPECT_FALSE(bConnected) << c.pszWhat;
            EXPECT_NE(strError.find(c.pszWhy), std::string::npos) << c.pszWhat << ": " << strError;
        } else {
            ASSERT_TRUE(bConnected) << c.pszWhat << ": " << strError;
            if (c.bRequest) {
                std::string strData;
                EXPECT_FALSE(client.Request("TrackingData", &strData)) << c.pszWhat;
            } else {
                EXPECT_TRUE(client.StartAdvise("TrackingData")) << c.pszWhat;
            }
            EXPECT_TRUE(PumpUntilPublic([&] { return bGone; })) << c.pszWhat;
            EXPECT_FALSE(client.IsConnected()) << c.pszWhat;
            EXPECT_NE(client.GetLastError().find(c.pszWhy), std::string::npos)
                << c.pszWhat << ": " << client.GetLastError();
        }
        // The server sees the client close its side.
        EXPECT_EQ(server.WaitFor("CLOSED"), "CLOSED") << c.pszWhat;
    }
    EXPECT_LT(ResidentKiB() - nBeforeKiB, 8 * 1024) << "KiB more after the claims";
}

// ---------------------------------------------------------------------------
// Many local clients at once, against a server in a process of its own
// (dde_test_peer serve), so that its descriptor limit and CPU time are its
// own.

namespace {

constexpr int kConnectAnswer = static_cast<int>(EDDEMessage::Connect);
constexpr int kFailAnswer = static_cast<int>(EDDEMessage::Fail);
constexpr int kMaxConversations = static_cast<int>(CDDEInstance::kMaxConversations);
// The server writes a line that a client could repeat at will (a refusal,
// no descriptor for a client) at most once a minute: a check that it wrote
// one holds for a run that took less (a machine so loaded that the run took
// longer may rightly have a second).
constexpr std::chrono::seconds kQuietInterval{60};

// The Orbitron server of another process, with its log.
class CServerProcess {
public:
    // Starts it with the options of "dde_test_peer serve" (it always logs);
    // false when it does not come up.
    bool Start(const std::vector<std::string>& astrOptions = {})
    {
        std::vector<std::string> astrArgs = {(tvtest::CChildProcess::TestExeFolder() / "dde_test_peer").string(),
                                             "serve", "2", "SNAO-7 AZ1.0 EL2.0 DN100000000 UP100000000", "log"};
        astrArgs.insert(astrArgs.end(), astrOptions.begin(), astrOptions.end());
        return m_process.Start(astrArgs) && Until([&] { return LogHas("SERVING") > 0; });
    }
    pid_t Pid() const { return m_process.GetPid(); }
    // Lines reported so far that contain str.
    int LogHas(const std::string& str)
    {
        m_process.ReadAvailable();
        return static_cast<int>(std::count_if(m_process.Lines().begin(), m_process.Lines().end(),
                                              [&](const std::string& s) { return s.find(str) != std::string::npos; }));
    }
    // Polls (its output read meanwhile) until fnDone holds; false when the
    // server ended first (or the shared limit passed).
    bool Until(const std::function<bool()>& fnDone)
    {
        bool bDone = false;
        tvtest::WaitUntil([&] {
            m_process.ReadAvailable();
            bDone = fnDone();
            return bDone || m_process.AtEnd();
        });
        return bDone;
    }

private:
    tvtest::CChildProcess m_process;
};

const std::string& ConnectMessage()
{
    static const std::string str = EncodeDDEMessage(EDDEMessage::Connect, "Tracking");
    return str;
}

} // namespace

// Beyond the cap a client is refused at once: a Fail answer and its socket
// closed, with one log line for all of them. Clients accepted before the
// cap was reached that send their connect after it are refused as well. A
// conversation that ends makes room for the next client.
TEST(TrackingServerClients, ClientsBeyondTheCapAreRefusedAtOnceAndLoggedOnce)
{
    CServerProcess server;
    ASSERT_TRUE(server.Start());
    tvtest::CRawDDEClients late(GetDDESocketPath("Orbitron"));
    constexpr int kLate = 10;
    late.Open(kLate, "", std::chrono::milliseconds(0)); // no connect yet
    tvtest::CRawDDEClients clients(GetDDESocketPath("Orbitron"));
    constexpr int kBeyond = 40;
    const auto tFirstRefusal = Clock::now(); // none before this
    clients.Open(kMaxConversations + kBeyond, ConnectMessage(), tvtest::kMustCome);
    clients.WaitForAnswers(tvtest::kMustCome);
    EXPECT_EQ(clients.Count(kConnectAnswer), kMaxConversations);
    EXPECT_EQ(clients.Count(kFailAnswer), kBeyond);
    EXPECT_EQ(clients.CountClosedAfter(kFailAnswer, tvtest::kMustCome), kBeyond);
    EXPECT_TRUE(server.Until([&] { return server.LogHas("DDE Server, Refused a connection: 64 conversations") > 0; }));
    late.SendUnanswered(ConnectMessage());
    late.WaitForAnswers(tvtest::kMustCome);
    EXPECT_EQ(late.Count(kFailAnswer), kLate);
    // The server has answered the late clients, whose connects came after
    // every refusal above: whatever it did about those refusals is done, so
    // a conversation it closed for them would show closed now.
    EXPECT_EQ(clients.CountClosedAfter(kConnectAnswer, std::chrono::milliseconds(0)), 0) << "conversations stand";

    ASSERT_TRUE(clients.CloseOne(kConnectAnswer));
    ASSERT_TRUE(server.Until([&] { return server.LogHas("DDE Server, Interface terminated") == 1; }));
    // Its log is read past the end of that conversation, which came after
    // the late refusals: a line for them would be there.
    if (Clock::now() - tFirstRefusal < kQuietInterval) {
        EXPECT_EQ(server.LogHas("Refused a connection"), 1);
    }
    tvtest::CRawDDEClients next(GetDDESocketPath("Orbitron"));
    next.Open(1, ConnectMessage(), tvtest::kMustCome);
    EXPECT_EQ(next.Count(kConnectAnswer), 1);
}

// Out of descriptors, the listening socket rests instead of being watched
// (and failing to accept) without pause: the server stays idle, logs it
// once, and takes the next waiting client when a conversation ends.
TEST(TrackingServerClients, OutOfDescriptorsTheListenerRestsUntilAConversationEnds)
{
    if (tvtest::kSanitizersNeedDescriptors) GTEST_SKIP() << "the sanitizers need descriptors of their own";
    CServerProcess server;
    ASSERT_TRUE(server.Start({"nofile=24"}));
    tvtest::CRawDDEClients clients(GetDDESocketPath("Orbitron"));
    // Each client waits for its answer before the next comes, until the
    // server says it has no descriptor for one: every client it took has
    // its answer then, however slow the machine.
    const auto tFirstNoDescriptor = Clock::now(); // none before this
    const auto fnNoDescriptor = [&] { return server.LogHas("Cannot accept a connection (Too many open files)") > 0; };
    clients.Open(40, ConnectMessage(), tvtest::kMustCome, tvtest::kMustCome, fnNoDescriptor);
    ASSERT_TRUE(server.Until(fnNoDescriptor));

    // Its CPU time over two seconds in which the clients wait (the window of
    // the measure: no answer is waited for in it).
    const double dBefore = tvtest::ProcessCpuSeconds(server.Pid());
    const auto tStart = Clock::now();
    clients.WaitForAnswers(std::chrono::seconds(2));
    const double dUsed = tvtest::ProcessCpuSeconds(server.Pid()) - dBefore;
    const double dSeconds = std::chrono::duration<double>(Clock::now() - tStart).count();
    EXPECT_LT(dUsed / dSeconds, 0.25) << dUsed << " s of CPU in " << dSeconds << " s";
    const int nServed = clients.Count(kConnectAnswer);
    ASSERT_GT(nServed, 0);
    ASSERT_LT(nServed, 40) << "the limit was not reached";
    if (Clock::now() - tFirstNoDescriptor < kQuietInterval) {
        EXPECT_EQ(server.LogHas("Cannot accept a connection"), 1);
    }
    EXPECT_EQ(clients.Count(tvtest::CRawDDEClients::kClosed), 0) << "waiting clients are kept";
    EXPECT_EQ(clients.Count(kFailAnswer), 0);

    // A conversation ends: the next waiting client is answered.
    ASSERT_TRUE(clients.CloseOne(kConnectAnswer));
    clients.WaitForAnswers(tvtest::kMustCome, nServed);
    EXPECT_EQ(clients.Count(kConnectAnswer), nServed);
}

// A burst of clients that each send their connect with the connection: every
// one is answered (a conversation up to the cap, a refusal beyond it), none
// dropped unanswered.
TEST(TrackingServerClients, ABurstOfPromptClientsIsAnsweredEveryOne)
{
    // This process holds every client: its own limit is raised as far as
    // it may be (the server's share stays bounded by the cap).
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    const int nBurst = static_cast<int>(std::min<rlim_t>(1100, limit.rlim_cur - 100));
    ASSERT_GT(nBurst, 4 * kMaxConversations) << "the descriptor limit is too low for a burst";

    CServerProcess server;
    ASSERT_TRUE(server.Start());
    tvtest::CRawDDEClients clients(GetDDESocketPath("Orbitron"));
    EXPECT_EQ(clients.Open(nBurst, ConnectMessage(), std::chrono::milliseconds(0)), nBurst);
    clients.WaitForAnswers(tvtest::kMustCome);
    EXPECT_EQ(clients.Count(kConnectAnswer), kMaxConversations);
    EXPECT_EQ(clients.Count(kFailAnswer), clients.Connected() - kMaxConversations);
    EXPECT_EQ(clients.Count(tvtest::CRawDDEClients::kClosed), 0) << "dropped unanswered";
    EXPECT_EQ(clients.Count(tvtest::CRawDDEClients::kNothing), 0) << "no answer came";
}
