// The serial transport against a controller on a socat pseudo-terminal: line
// set-up, exchanges with and without terminators, the trace lines, open
// errors, and a device that goes away.
#include <gtest/gtest.h>

#include <fstream>

#include "core/AppLog.h"
#include "core/MessageTarget.h"
#include "core/RegisteredMessages.h"
#include "platform/serial/SerialPort.h"
#include "support/LogLines.h"
#include "support/SerialPeer.h"
#include "support/TestSupport.h"

namespace {

using tvtest::LogHas;
using tvtest::LogTexts;

// SetUp starts a fresh socat pair for each test and clears the shared log, so every test sees only
// its own lines. A failed ASSERT in SetUp stops the test before its body runs.
class SerialPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_pair.Start()) << "socat did not start";
        CAppLog::Get().Clear();
    }

    // DevicePath is the side the port under test opens, and ControllerPath is the peer side driven
    // by CScriptedController.
    tvtest::CSocatPtyPair m_pair;
};

} // namespace

TEST_F(SerialPortTest, OpensAtTheSpeedWithoutCommasAndLogsTheSetUp)
{
    CSerialPort port;
    // The speed is given with a thousands comma, and GetSpeed reports it without one.
    ASSERT_TRUE(port.Open(nullptr, m_pair.DevicePath(), "9,600"));
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(port.GetSpeed(), "9600");
    const std::string strPrefix = m_pair.DevicePath() + ": ";
    // Each set-up line carries the device path as a prefix. The closing "-" is the separator line,
    // which has no prefix.
    EXPECT_EQ(LogTexts(),
              (std::vector<std::string>{strPrefix + "Connecting", strPrefix + "Opening " + m_pair.DevicePath(),
                                        strPrefix + "Format 9600,n,8,1", strPrefix + "Ready", "-"}));
    port.Close();
    EXPECT_FALSE(port.IsOpen());
    EXPECT_TRUE(LogHas(strPrefix + "Closed"));
}

TEST_F(SerialPortTest, ReplyUpToTheTerminatorIsKeptWholeAndTraced)
{
    // One reply, written at once, holds what both exchanges read: the
    // second reads only what was queued before it began, so no reply has to
    // come within its wait for silence.
    tvtest::CScriptedController controller(m_pair.ControllerPath(), [](const std::string& strCommand) {
        // Only "C\r" is answered, and both replies go out in one write. Any other command, such as
        // the "A\r" sent later, gets nothing back, so the second exchange can only read what is
        // still queued.
        return std::string(strCommand == "C\r" ? "AZ=123\r\n\xB0 tailAZ=123\r\n\xB0 tail" : "");
    });
    ASSERT_TRUE(controller.IsOpen());
    CSerialPort port;
    ASSERT_TRUE(port.Open(nullptr, m_pair.DevicePath(), "9600"));
    // With tracing on, each exchange logs a Write line and a Reply line. Control bytes appear as
    // hex in angle brackets, and the label follows in square brackets.
    port.m_bTrace = true;
    port.SetReplyByteTimeoutForTests(tvtest::kTerminatedReplyByteWaitMs); // the first exchange ends on its terminator
    // The log is cleared after Open so the set-up lines do not enter the comparison below.
    CAppLog::Get().Clear();

    std::string strReply;
    ASSERT_TRUE(port.WriteRead("Get Azimuth", "C\r", '\n', strReply, 255));
    // The read stops on the first '\n' and keeps the terminator: "AZ=123" is 6 bytes plus CR and
    // LF, giving 8. The rest stays queued for the next exchange.
    EXPECT_EQ(strReply, "AZ=123\r\n");
    EXPECT_EQ(strReply.size(), 8u);
    EXPECT_EQ(controller.Commands(), std::vector<std::string>{"C\r"});
    EXPECT_EQ(LogTexts(), (std::vector<std::string>{"Write: C<0D> [Get Azimuth]", "Reply: AZ=123<0D><0A>", "-"}));

    // Without a terminator the rest arrives until the line is silent.
    port.SetReplyByteTimeoutForTests(tvtest::kSilenceReplyByteWaitMs, tvtest::kMustComeMs); // ends on silence
    CAppLog::Get().Clear();
    ASSERT_TRUE(port.WriteRead("Stop", "A\r", 0, strReply, 255));
    // The leftover begins with the single 0xB0 byte, then " tail" (5 bytes) and "AZ" (2), which
    // makes the 8 compared here.
    EXPECT_EQ(strReply.substr(0, 8), "\xB0 tailAZ");
    EXPECT_TRUE(LogHas("Reply: <B0> tailAZ=123<0D><0A><B0> tail"));
}

TEST_F(SerialPortTest, WithBothTraceFlagsClearAnExchangeLogsNothing)
{
    tvtest::CScriptedController controller(m_pair.ControllerPath(),
                                           [](const std::string&) { return std::string("+0270\r\n"); });
    CSerialPort port;
    ASSERT_TRUE(port.Open(nullptr, m_pair.DevicePath(), "4800"));
    port.SetReplyByteTimeoutForTests(tvtest::kTerminatedReplyByteWaitMs);
    CAppLog::Get().Clear();
    std::string strReply;
    ASSERT_TRUE(port.WriteRead("Get Azimuth", "C\r", '\n', strReply, 255));
    EXPECT_EQ(strReply, "+0270\r\n");
    // Neither m_bTrace nor m_bTraceOnce is set, so not even the separator line is logged.
    EXPECT_EQ(CAppLog::Get().GetCount(), 0u);

    // The one-shot flag traces this exchange alone.
    port.m_bTraceOnce = true;
    ASSERT_TRUE(port.WriteRead("Get Azimuth", "C\r", '\n', strReply, 255));
    // The log was not cleared after the first exchange, so this line can only come from the
    // one-shot trace of the second exchange.
    EXPECT_TRUE(LogHas("Reply: +0270<0D><0A>"));
}

TEST_F(SerialPortTest, SilentControllerEndsTheExchangeWithAnEmptyReply)
{
    // A null script makes the controller record commands but never answer.
    tvtest::CScriptedController controller(m_pair.ControllerPath(), nullptr);
    CSerialPort port;
    ASSERT_TRUE(port.Open(nullptr, m_pair.DevicePath(), "9600"));
    // The port's own wait for the reply: the silence is the point.
    std::string strReply = "old";
    EXPECT_FALSE(port.WriteRead("Get Azimuth", "C\r", '\n', strReply, 255));
    // A failed exchange empties the caller's string rather than leaving its old text. The port
    // stays open, because silence is not a lost device.
    EXPECT_TRUE(strReply.empty());
    EXPECT_TRUE(port.IsOpen());
    // The command did reach the controller, so the failure is the missing reply, not a lost write.
    EXPECT_TRUE(controller.WaitForCommands(1));
}

TEST_F(SerialPortTest, ReplyStopsAtTheMaximumLength)
{
    tvtest::CScriptedController controller(m_pair.ControllerPath(),
                                           [](const std::string&) { return std::string(300, 'x'); });
    CSerialPort port;
    ASSERT_TRUE(port.Open(nullptr, m_pair.DevicePath(), "9600"));
    port.SetReplyByteTimeoutForTests(tvtest::kTerminatedReplyByteWaitMs); // ends at the maximum length
    std::string strReply;
    // The controller sends 300 bytes with no terminator, and the read ends at the 255-byte limit
    // with success rather than waiting for silence.
    ASSERT_TRUE(port.WriteRead("Get Azimuth", "C\r", 0, strReply, 255));
    EXPECT_EQ(strReply, std::string(255, 'x'));
}

TEST_F(SerialPortTest, TerminalsAreCharacterDevices)
{
    EXPECT_TRUE(IsCharacterDevice(m_pair.DevicePath()));
    // A directory and a missing path both fail the check; only the pseudo-terminal passes.
    EXPECT_FALSE(IsCharacterDevice(tvtest::MakeTempDir("serial").string()));
    EXPECT_FALSE(IsCharacterDevice(m_pair.DevicePath() + "-missing"));
}

TEST_F(SerialPortTest, TheLineStaysForUsAlone)
{
    CSerialPort first, second;
    ASSERT_TRUE(first.Open(nullptr, m_pair.DevicePath(), "9600"));
    CQueuedMessageTarget owner;
    // While the first port holds the device, a second open fails with the busy error and posts a
    // message box to its owner. Once the first closes, the second opens.
    EXPECT_FALSE(second.Open(&owner, m_pair.DevicePath(), "9600"));
    auto msg = owner.Take();
    ASSERT_TRUE(msg);
    EXPECT_EQ(msg->nMsg, tvmsg::Terravane::nMsgMessageBox);
    const auto* pBox = std::any_cast<CMessageBoxRequest>(&msg->payload);
    ASSERT_TRUE(pBox);
    // Only the start of the text is checked, so whatever follows it may vary.
    EXPECT_EQ(pBox->strText.rfind("Error opening " + m_pair.DevicePath() + " - Device or resource busy", 0), 0u)
        << pBox->strText;
    first.Close();
    EXPECT_TRUE(second.Open(nullptr, m_pair.DevicePath(), "9600"));
}

TEST_F(SerialPortTest, DeviceThatGoesAwayEndsTheExchangeAndClosesThePort)
{
    tvtest::CScriptedController controller(m_pair.ControllerPath(), [this](const std::string&) {
        // The script stops socat when the command arrives, so the device vanishes while the port
        // is waiting for the reply.
        m_pair.Stop(); // unplugged in the middle of the exchange
        return std::string();
    });
    CSerialPort port;
    ASSERT_TRUE(port.Open(nullptr, m_pair.DevicePath(), "9600"));
    port.m_bTrace = true;
    // The unplugging takes the time socat needs to end, which a loaded
    // machine may stretch past the usual wait for a reply byte.
    port.SetReplyByteTimeoutForTests(tvtest::kTerminatedReplyByteWaitMs);
    std::string strReply;
    EXPECT_FALSE(port.WriteRead("Get Azimuth", "C\r", '\n', strReply, 255));
    // The read error marks the port lost and closes it, and the error text is kept as the lost
    // reason.
    EXPECT_TRUE(port.IsLost());
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.GetLostReason(), "Input/output error");
    // The Reply line has empty data followed by the reason, hence the two spaces.
    EXPECT_TRUE(LogHas("Reply:  Input/output error"));
    EXPECT_TRUE(LogHas(m_pair.DevicePath() + ": Connection lost - Input/output error"));
    // Every later exchange fails at once, without a line in the log.
    CAppLog::Get().Clear();
    // A plain Write on a lost port also fails at once and leaves the log untouched.
    EXPECT_FALSE(port.Write("Stop", "A\r"));
    EXPECT_EQ(CAppLog::Get().GetCount(), 0u);

    // A new device under the same name opens again.
    ASSERT_TRUE(m_pair.Start());
    // Opening a new device at the same path clears the lost state.
    EXPECT_TRUE(port.Open(nullptr, m_pair.DevicePath(), "9600"));
    EXPECT_FALSE(port.IsLost());
}

TEST(SerialPortOpen, OpenErrorsAreLoggedAndAskTheOwnerForAMessageBox)
{
    const std::filesystem::path dir = tvtest::MakeTempDir("serial");
    const std::filesystem::path file = dir / "notatty";
    // A regular file exists at this path but is no terminal, so the open fails at the terminal
    // step rather than at the file step.
    std::ofstream(file) << "x";
    struct SCase {
        std::string strPort;
        std::string strSpeed;
        std::string strError; // in the log
        bool bBox;
    } aCases[] = {
        {(dir / "ttyUSB99").string(), "9600",
         "Error opening " + (dir / "ttyUSB99").string() + " - No such file or directory", true},
        {file.string(), "9600", "Error opening " + file.string() + " - Inappropriate ioctl for device", true},
    };
    for (const SCase& c : aCases) {
        CAppLog::Get().Clear();
        CQueuedMessageTarget owner;
        CSerialPort port;
        // Each open error is logged with the port prefix and also posted to the owner as a warning
        // box. The box has the caption "Connecting" and the same text without the prefix.
        EXPECT_FALSE(port.Open(&owner, c.strPort, c.strSpeed));
        EXPECT_FALSE(port.IsOpen());
        EXPECT_TRUE(LogHas(c.strPort + ": " + c.strError)) << c.strPort;
        auto msg = owner.Take();
        ASSERT_EQ(msg.has_value(), c.bBox);
        const auto* pBox = std::any_cast<CMessageBoxRequest>(&msg->payload);
        ASSERT_TRUE(pBox);
        EXPECT_EQ(pBox->strText, c.strError);
        EXPECT_EQ(pBox->strCaption, "Connecting");
        EXPECT_EQ(pBox->nStyle, kMessageBoxIconWarning);
        // Nothing is written on a port that did not open, and nothing logged.
        CAppLog::Get().Clear();
        std::string strReply;
        // An exchange on a port that never opened fails without writing and without logging.
        EXPECT_FALSE(port.WriteRead("Get Azimuth", "C\r", '\n', strReply, 255));
        EXPECT_EQ(CAppLog::Get().GetCount(), 0u);
    }
}

TEST_F(SerialPortTest, BadSpeedsAreRefusedWithoutAMessageBox)
{
    // The three values are a word, an empty string and an unlisted number. Each is refused, and no
    // message box is posted, unlike the open errors above.
    for (const char* pszSpeed : {"fast", "", "12345"}) {
        CAppLog::Get().Clear();
        CQueuedMessageTarget owner;
        CSerialPort port;
        EXPECT_FALSE(port.Open(&owner, m_pair.DevicePath(), pszSpeed)) << pszSpeed;
        EXPECT_FALSE(port.IsOpen());
        EXPECT_EQ(owner.Count(), 0u);
        const std::string strPrefix = m_pair.DevicePath() + ": ";
        // Either of two steps may reject the speed, so the log may name either one.
        EXPECT_TRUE(LogHas(strPrefix + "Error building device control block - Invalid argument") ||
                    LogHas(strPrefix + "Error setting port status - Invalid argument"))
            << pszSpeed;
    }
}

TEST(SerialTrace, ExchangeLines)
{
    // A null label yields the bare "-" separator line seen at the end of the logs above.
    EXPECT_EQ(CSerialPort::FormatTraceData(nullptr, "Write", "C\r", ""), "-");
    EXPECT_EQ(CSerialPort::FormatTraceData("Stop", "Write", "A\r", ""), "Write: A<0D> [Stop]");
    // An empty label drops the bracketed part. An error follows the data after a space, so empty
    // data leaves two spaces.
    EXPECT_EQ(CSerialPort::FormatTraceData("", "Reply", "", "Input/output error"), "Reply:  Input/output error");
    EXPECT_EQ(CSerialPort::FormatTraceData("", "Reply", std::string("\x00\x7F\xFF", 3), ""), "Reply: <00><7F><FF>");
    // The printable form stops once it has reached 4086 characters.
    const std::string strLine = CSerialPort::FormatTraceData("", "Reply", std::string(5000, '\x01'), "");
    // Each 0x01 byte becomes four characters, and a byte is added while the text is shorter than
    // 4086. After 1021 bytes the text is 4084 characters, so one more byte is added, giving 4088.
    EXPECT_EQ(strLine.size(), std::string("Reply: ").size() + 4088);
}

TEST(SerialPortDiscovery, DeviceNamesAreListedOnceInNaturalOrder)
{
    const std::filesystem::path dev = tvtest::MakeTempDir("dev");
    // Plain files are enough, so names alone decide the listing here. tty1, ttyS, ttySx and null
    // are left out.
    for (const char* psz :
         {"ttyS10", "ttyS2", "ttyS0", "ttyUSB1", "ttyACM0", "tty1", "ttyS", "ttySx", "null", "ttyUSB0"})
        std::ofstream(dev / psz) << "";
    std::filesystem::create_directories(dev / "serial" / "by-id");
    // The by-id link is listed by its own path next to the ttyUSB0 it points to. It sorts first
    // because "serial" comes before "tty".
    std::filesystem::create_symlink(dev / "ttyUSB0", dev / "serial" / "by-id" / "usb-FTDI_FT232R-if00-port0");
    const std::vector<std::string> astr = ListSerialDeviceNames(dev);
    const std::string d = dev.string() + "/";
    EXPECT_EQ(astr, (std::vector<std::string>{d + "serial/by-id/usb-FTDI_FT232R-if00-port0", d + "ttyACM0", d + "ttyS0",
                                              d + "ttyS2", d + "ttyS10", d + "ttyUSB0", d + "ttyUSB1"}));
    // A directory that does not exist gives an empty list rather than an error.
    EXPECT_TRUE(ListSerialDeviceNames(dev / "missing").empty());
}

TEST(SerialPortDiscovery, NaturalOrder)
{
    std::vector<std::string> astr = {"/dev/ttyS10", "/dev/ttyS2", "/dev/ttyS1", "/dev/ttyS01x", "/dev/ttyACM3"};
    // Digit runs compare by value, so ttyS2 comes before ttyS10. "01" counts as 1, which puts
    // ttyS01x between ttyS1 and ttyS2. stable_sort keeps the input order should those two compare
    // equal.
    std::stable_sort(astr.begin(), astr.end(), PortNameLess);
    EXPECT_EQ(astr,
              (std::vector<std::string>{"/dev/ttyACM3", "/dev/ttyS1", "/dev/ttyS01x", "/dev/ttyS2", "/dev/ttyS10"}));
}

TEST(SerialPortDiscovery, EnumerationLogsEveryPort)
{
    CAppLog::Get().Clear();
    std::vector<std::string> astrPorts = {"stale"};
    // The given vector is replaced by the names found, so "stale" does not survive. The test holds
    // for whatever ports the machine has, including none.
    const std::vector<SSerialPortInfo> aPorts = EnumerateSerialPorts(astrPorts);
    ASSERT_EQ(astrPorts.size(), aPorts.size());
    const std::vector<std::string> astrLog = LogTexts();
    // The log holds the count line, one line per port starting with two spaces, the name and a
    // comma, and the closing "-".
    ASSERT_EQ(astrLog.size(), aPorts.size() + 2);
    EXPECT_EQ(astrLog.front(), "Found " + std::to_string(aPorts.size()) + " serial ports");
    EXPECT_EQ(astrLog.back(), "-");
    for (std::size_t i = 0; i < aPorts.size(); ++i) {
        EXPECT_EQ(astrPorts[i], aPorts[i].strName);
        EXPECT_FALSE(aPorts[i].strDescription.empty());
        EXPECT_EQ(astrLog[i + 1].rfind("  " + aPorts[i].strName + ", ", 0), 0u);
    }
}
