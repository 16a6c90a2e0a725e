/*
 * Opens, configures and exchanges bytes with a serial device, and lists the serial devices
 * present. CDevice owns the open descriptor: it goes through libserialport when the library knows
 * the device and through open and termios otherwise. It also takes an exclusive flock and
 * TIOCEXCL, so other openers are refused. CSerialPort::Open builds a CDevice, purges it,
 * configures 8N1 at the parsed speed and lowers DTR and RTS, and keeps it only after all of that
 * succeeds. Write and WriteRead then move bytes with poll-bounded waits and trace to AppLog; an
 * error meaning the device is gone drops it through MarkLost. Discovery merges a /dev scan with
 * the library's list and sorts the names so that numbers compare by value.
 */
#include "platform/serial/SerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <libserialport.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <set>

#include "core/AppLog.h"
#include "core/ErrorText.h"
#include "core/MessageTarget.h"
#include "core/RegisteredMessages.h"

namespace {

// A 10-byte write, for example, may take 10 × 100 + 100 = 1100 ms in all.
constexpr int kByteTimeoutMs = 100;   // each reply byte, and per byte written
constexpr int kWriteConstantMs = 100; // added to a write's time-out

std::string ErrorText(int nError)
{
    return CWin32Error(nError).m_strText;
}

// Errors that mean the device itself is gone, not just this exchange.
bool IsDeviceGone(int nError)
{
    // Other errors, such as ETIMEDOUT or EINVAL, leave the port open; these make Write and
    // WriteRead drop the device through MarkLost.
    return nError == EIO || nError == ENXIO || nError == ENODEV || nError == EBADF;
}

// The termios speed constant of a baud rate; 0 when there is none.
speed_t SpeedConstant(int nBaud)
{
    // A linear search used only on the termios path; a rate not listed, such as 14400, gives 0,
    // which Configure reports as EINVAL.
    static const std::pair<int, speed_t> aSpeeds[] = {
        {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
        {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
        {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
        {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
        {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
        {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
    };
    for (const auto& [n, speed] : aSpeeds)
        if (n == nBaud) return speed;
    return 0;
}

// The path libserialport knows a device by: a link such as
// /dev/serial/by-id/... resolved to the device it names.
std::string ResolvedDevicePath(const std::string& strName)
{
    std::error_code ec;
    // canonical fails for a path that does not exist, and the name is then returned unchanged so
    // the later open reports the error. For example, a by-id link resolves to the /dev/ttyUSB
    // device it points to.
    const std::filesystem::path path = std::filesystem::canonical(strName, ec);
    return ec ? strName : path.string();
}

} // namespace

// ---------------------------------------------------------------------------
// The open device: a file descriptor, and the libserialport port when the
// library knows the device.

class CSerialPort::CDevice {
public:
    ~CDevice()
    {
        // Exclusive mode is dropped before closing. When the library owns the port, sp_close
        // closes the descriptor, so exactly one of the two closes it.
        if (m_fd >= 0) {
            ioctl(m_fd, TIOCNXCL);
            if (m_pPort)
                sp_close(m_pPort);
            else
                ::close(m_fd);
        }
        if (m_pPort) sp_free_port(m_pPort);
    }

    // Opens the device for this program alone; the error number on failure.
    int Open(const std::string& strName)
    {
        const std::string strDevice = ResolvedDevicePath(strName);
        // Only the library lookup uses the resolved path; the fallback below opens the name as
        // given.
        if (sp_get_port_by_name(strDevice.c_str(), &m_pPort) == SP_OK) {
            if (sp_open(m_pPort, SP_MODE_READ_WRITE) != SP_OK) {
                const int nError = sp_last_error_code();
                sp_free_port(m_pPort);
                m_pPort = nullptr;
                // The library may report 0; EIO is used instead, because 0 means success to the
                // caller.
                return nError ? nError : EIO;
            }
            // The library's descriptor is taken so that flock, ioctl, poll, read and write work
            // the same on both paths.
            sp_get_port_handle(m_pPort, &m_fd);
        } else {
            m_pPort = nullptr;
            // O_NOCTTY keeps the device from becoming the controlling terminal, and O_NONBLOCK
            // keeps open from waiting for a carrier.
            m_fd = ::open(strName.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            if (m_fd < 0) return errno;
            // A file that is not a terminal is refused, so the termios calls in Configure always
            // get a terminal.
            if (!isatty(m_fd)) {
                ::close(m_fd);
                m_fd = -1;
                return ENOTTY;
            }
        }
        // Not shared: a second open of the device, by us or by a program that
        // locks it the same way, is refused.
        if (flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            // EWOULDBLOCK is mapped to EBUSY, so the text reads as a device in use.
            const int nError = errno == EWOULDBLOCK ? EBUSY : errno;
            Release();
            return nError;
        }
        // Further opens of the terminal are refused as well, except by privileged processes.
        ioctl(m_fd, TIOCEXCL);
        // Non-blocking on both paths: reads and writes never wait, and every wait goes through
        // poll.
        fcntl(m_fd, F_SETFL, fcntl(m_fd, F_GETFL) | O_NONBLOCK);
        return 0;
    }

    // 8 data bits, no parity, 1 stop bit, no flow control, at the speed;
    // the error text on failure.
    bool Configure(int nBaud, std::string& strError)
    {
        if (m_pPort) {
            sp_port_config* pConfig = nullptr;
            if (sp_new_config(&pConfig) != SP_OK) {
                strError = ErrorText(ENOMEM);
                return false;
            }
            // The setters short-circuit, so the first one refused leaves bOk false, and the config
            // is never applied.
            bool bOk = sp_set_config_baudrate(pConfig, nBaud) == SP_OK && sp_set_config_bits(pConfig, 8) == SP_OK &&
                       sp_set_config_parity(pConfig, SP_PARITY_NONE) == SP_OK &&
                       sp_set_config_stopbits(pConfig, 1) == SP_OK &&
                       sp_set_config_flowcontrol(pConfig, SP_FLOWCONTROL_NONE) == SP_OK;
            if (bOk && sp_set_config(m_pPort, pConfig) != SP_OK) {
                bOk = false;
                const int nError = sp_last_error_code();
                // When the library gives no error number, its message text is used instead.
                strError = nError ? ErrorText(nError) : std::string(sp_last_error_message());
            } else if (!bOk) {
                // A value was refused by a setter, for example a baud rate the library cannot set.
                strError = ErrorText(EINVAL);
            }
            sp_free_config(pConfig);
            return bOk;
        }
        const speed_t speed = SpeedConstant(nBaud);
        termios tio{};
        // The speed is checked before anything touches the device, so a bad rate changes nothing.
        if (speed == 0) {
            strError = ErrorText(EINVAL);
            return false;
        }
        if (tcgetattr(m_fd, &tio) != 0) {
            strError = ErrorText(errno);
            return false;
        }
        // Raw mode turns off echo and line processing. The flags then set 8N1 with no hardware
        // flow control; CLOCAL ignores the modem lines and CREAD enables the receiver.
        cfmakeraw(&tio);
        tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
        tio.c_cflag |= CS8 | CREAD | CLOCAL;
        tio.c_iflag &= ~(IXON | IXOFF | IXANY);
        // A read returns at once with whatever is there; ReadByte's poll supplies the timing.
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        cfsetispeed(&tio, speed);
        cfsetospeed(&tio, speed);
        if (tcsetattr(m_fd, TCSANOW, &tio) != 0) {
            strError = ErrorText(errno);
            return false;
        }
        return true;
    }

    // DTR and RTS low. A terminal without modem lines (a pseudo-terminal)
    // has none to clear.
    void ClearModemLines()
    {
        if (m_pPort) {
            sp_set_dtr(m_pPort, SP_DTR_OFF);
            sp_set_rts(m_pPort, SP_RTS_OFF);
        } else {
            int nBits = TIOCM_DTR | TIOCM_RTS;
            // A failure, as on a pseudo-terminal, is ignored.
            ioctl(m_fd, TIOCMBIC, &nBits);
        }
    }

    // Discards both unread input and unsent output.
    void Purge() { tcflush(m_fd, TCIOFLUSH); }

    int Fd() const { return m_fd; }

private:
    // Used only when Open fails after the device was opened. On the library path sp_close closes
    // the descriptor, so it is not closed a second time here.
    void Release()
    {
        if (m_pPort) {
            sp_close(m_pPort);
            sp_free_port(m_pPort);
            m_pPort = nullptr;
        } else if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = -1;
    }

    sp_port* m_pPort = nullptr;
    int m_fd = -1;
};

// ---------------------------------------------------------------------------

CSerialPort::CSerialPort() = default;

CSerialPort::~CSerialPort()
{
    Close();
}

bool CSerialPort::IsOpen() const
{
    return m_pDevice != nullptr;
}

void CSerialPort::Trace(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    const std::string strText = FormatV(pszFormat, args);
    va_end(args);
    // An empty text logs "-" as a separator line; all other text is prefixed with the port name.
    if (strText.empty())
        AppLog("-");
    else
        AppLog("%s: %s", m_strPortName.c_str(), strText.c_str());
}

std::string CSerialPort::FormatTraceData(const char* pszLabel, const char* pszDirection, std::string_view bytes,
                                         const std::string& strError)
{
    // Printable ASCII is kept as it is, and every other byte becomes <XX> in hex. Bytes stop being
    // added once 4086 characters are reached, so the last entry may run a few past that. For
    // example, ("Pos", "Write", "X\r", "") gives "Write: X<0D> [Pos] ", and the trim below removes
    // the trailing space. An empty label leaves out the brackets, and a null label gives just "-".
    if (!pszLabel) return "-";
    constexpr std::size_t kMaxPrintable = 4086;
    std::string strPrintable;
    for (unsigned char c : bytes) {
        if (strPrintable.size() >= kMaxPrintable) break;
        if (c >= 0x20 && c <= 0x7E) {
            strPrintable += static_cast<char>(c);
        } else {
            char sz[8];
            std::snprintf(sz, sizeof sz, "<%02X>", c);
            strPrintable += sz;
        }
    }
    std::string strLine = *pszLabel
                              ? Format("%s: %s [%s] %s", pszDirection, strPrintable.c_str(), pszLabel, strError.c_str())
                              : Format("%s: %s %s", pszDirection, strPrintable.c_str(), strError.c_str());
    while (!strLine.empty() && (strLine.back() == ' ' || strLine.back() == '\t'))
        strLine.pop_back();
    return strLine;
}

void CSerialPort::TraceData(const char* pszLabel, const char* pszDirection, std::string_view bytes,
                            const std::string& strError)
{
    AppLog("%s", FormatTraceData(pszLabel, pszDirection, bytes, strError).c_str());
}

bool CSerialPort::Open(IMessageTarget* pOwner, const std::string& strPort, const std::string& strSpeed)
{
    // Any open device is closed first, and the loss state is reset, so each Open starts afresh.
    Close();
    m_pOwner = pOwner;
    m_bLost = false;
    m_strLostReason.clear();
    m_strPortName = strPort;
    m_strSpeed = strSpeed;
    // Commas are removed, so "115,200" parses as 115200.
    m_strSpeed.erase(std::remove(m_strSpeed.begin(), m_strSpeed.end(), ','), m_strSpeed.end());
    Trace("Connecting");
    Trace("Opening %s", m_strPortName.c_str());

    auto pDevice = std::make_unique<CDevice>();
    if (const int nError = pDevice->Open(m_strPortName)) {
        const std::string strText = Format("Error opening %s - %s", m_strPortName.c_str(), ErrorText(nError).c_str());
        Trace("%s", strText.c_str());
        // The owner, when one is given, is told through a posted message box; nothing is kept
        // open.
        if (pOwner) {
            CPostedMessage msg;
            msg.nMsg = tvmsg::Terravane::nMsgMessageBox;
            msg.payload = CMessageBoxRequest{strText, "Connecting", kMessageBoxIconWarning};
            pOwner->PostMessage(std::move(msg));
        }
        return false;
    }
    // Purging before configuring drops bytes left over from before the open.
    pDevice->Purge();

    const std::string strFormat = m_strSpeed + ",n,8,1";
    Trace("Format %s", strFormat.c_str());
    int nBaud = 0;
    const char* pEnd = m_strSpeed.data() + m_strSpeed.size();
    const auto result = std::from_chars(m_strSpeed.data(), pEnd, nBaud);
    // The whole string must be digits with a positive value: "9600x", "" and "0" are refused. The
    // device is already open at this point and closes when pDevice goes out of scope.
    if (m_strSpeed.empty() || result.ec != std::errc() || result.ptr != pEnd || nBaud <= 0) {
        Trace("Error building device control block - %s", ErrorText(EINVAL).c_str());
        return false; // the device closes with pDevice
    }
    std::string strError;
    if (!pDevice->Configure(nBaud, strError)) {
        Trace("Error setting port status - %s", strError.c_str());
        return false;
    }
    pDevice->ClearModemLines();
    pDevice->Purge();
    // The device is stored only after every step has passed, so IsOpen is true only for a
    // configured port.
    m_pDevice = std::move(pDevice);
    Trace("Ready");
    Trace("%s", "");
    return true;
}

void CSerialPort::Close()
{
    // Closing a port that is not open logs nothing.
    if (!m_pDevice) return;
    m_pDevice->ClearModemLines();
    m_pDevice->Purge();
    m_pDevice.reset();
    Trace("Closed");
    Trace("%s", "");
}

// Unlike Close, this skips lowering the modem lines and purging, since the device is gone. m_bLost
// and the reason stay set for the caller until the next Open.
void CSerialPort::MarkLost(const std::string& strError)
{
    if (!m_pDevice) return;
    m_bLost = true;
    m_strLostReason = strError;
    Trace("Connection lost - %s", strError.c_str());
    m_pDevice.reset();
    Trace("Closed");
    Trace("%s", "");
}

bool CSerialPort::Write(const char* pszLabel, std::string_view strCommand)
{
    if (!m_pDevice) return false;
    using Clock = std::chrono::steady_clock;
    // One deadline covers the whole write, not each write() call.
    const auto tEnd = Clock::now() + std::chrono::milliseconds(kByteTimeoutMs * static_cast<int>(strCommand.size()) +
                                                               kWriteConstantMs);
    const int fd = m_pDevice->Fd();
    std::size_t nDone = 0;
    int nError = 0;
    while (nDone < strCommand.size()) {
        // A non-blocking write may take only part of the data; the loop carries on from nDone.
        const ssize_t n = ::write(fd, strCommand.data() + nDone, strCommand.size() - nDone);
        if (n > 0) {
            nDone += static_cast<std::size_t>(n);
            continue;
        }
        // EAGAIN, EINTR and a write of 0 bytes all fall through to wait in poll.
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            nError = errno;
            break;
        }
        const auto nLeft = std::chrono::duration_cast<std::chrono::milliseconds>(tEnd - Clock::now()).count();
        pollfd pfd{fd, POLLOUT, 0};
        // A poll error of -1 leaves revents empty, so the loop simply tries the write again.
        if (nLeft <= 0 || poll(&pfd, 1, static_cast<int>(nLeft)) == 0) {
            nError = ETIMEDOUT;
            break;
        }
        // An error or hang-up is reported as EIO, which IsDeviceGone treats as a lost device.
        if (pfd.revents & (POLLERR | POLLHUP | POLLNVAL)) {
            nError = EIO;
            break;
        }
    }
    std::string strError;
    if (nError) {
        strError = ErrorText(nError);
        Trace("Error writing \"%s\" - %s", std::string(strCommand).c_str(), strError.c_str());
    }
    if (m_bTrace || m_bTraceOnce) TraceData(pszLabel, "Write", strCommand, strError);
    // Done after the trace, so the failed bytes are logged before the device is dropped.
    if (nError && IsDeviceGone(nError)) MarkLost(strError);
    return nError == 0;
}

// m_pDevice must be set; WriteRead calls this only after Write succeeded. Silence returns false
// with strError unchanged. A gone device is only recorded in m_strLostReason, so that WriteRead
// can trace the reply before closing.
bool CSerialPort::ReadByte(unsigned char& byte, int nTimeoutMs, std::string& strError)
{
    const int fd = m_pDevice->Fd();
    for (;;) {
        pollfd pfd{fd, POLLIN, 0};
        const int nReady = poll(&pfd, 1, nTimeoutMs);
        if (nReady < 0) {
            if (errno == EINTR) continue;
            strError = ErrorText(errno);
            return false;
        }
        if (nReady == 0) return false; // silence
        if (pfd.revents & POLLIN) {
            const ssize_t n = ::read(fd, &byte, 1);
            if (n == 1) return true;
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            // A read of 0 bytes after POLLIN is end of file: the device hung up.
            const int nError = n == 0 ? EIO : errno; // end of file: the device hung up
            strError = ErrorText(nError);
            if (IsDeviceGone(nError)) m_strLostReason = strError;
            return false;
        }
        // poll returned without POLLIN, so only POLLERR, POLLHUP or POLLNVAL can be set.
        strError = ErrorText(EIO); // hung up or failed
        m_strLostReason = strError;
        return false;
    }
}

bool CSerialPort::WriteRead(const char* pszLabel, std::string_view strCommand, char cTerminator, std::string& strReply,
                            std::size_t nMaxReply, EReply eReply)
{
    // Reading stops at the terminator, which is kept in the reply, at nMaxReply bytes, at silence
    // or at an error. A terminator of 0 reads until silence or the limit. The result is true
    // whenever any byte arrived, even if an error came later.
    strReply.clear();
    if (!Write(pszLabel, strCommand)) return false;
    std::string strError;
    // Cleared after Write: a loss found by Write has already closed the port, and an older reason
    // must not close it again.
    m_strLostReason.clear();
    while (strReply.size() < nMaxReply) {
        // The same 100 ms for every byte, unless a test has parted the waits.
        const int nTimeoutMs =
            strReply.empty() && eReply == EReply::Awaited ? m_nFirstReplyByteTimeoutMs : m_nReplyByteTimeoutMs;
        unsigned char byte = 0;
        if (!ReadByte(byte, nTimeoutMs, strError)) break;
        strReply += static_cast<char>(byte);
        if (cTerminator != 0 && static_cast<char>(byte) == cTerminator) break;
    }
    if (m_bTrace || m_bTraceOnce) {
        TraceData("", "Reply", strReply, strError);
        AppLog("-");
    }
    // The port is closed only now, after the reply has been traced.
    if (!m_strLostReason.empty()) MarkLost(m_strLostReason);
    return !strReply.empty();
}

// ---------------------------------------------------------------------------
// Port discovery

bool IsCharacterDevice(const std::string& strPath)
{
    std::error_code ec;
    return std::filesystem::is_character_file(strPath, ec);
}

bool PortNameLess(const std::string& a, const std::string& b)
{
    // Runs of digits compare by value, so ttyUSB2 sorts before ttyUSB10. For a tie such as
    // "ttyS07" against "ttyS7", both runs are 7 and the loop reaches the end of both names. The
    // final plain comparison then puts "ttyS07" first, so different names never compare equal.
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool bDigitA = a[i] >= '0' && a[i] <= '9';
        const bool bDigitB = b[j] >= '0' && b[j] <= '9';
        if (bDigitA && bDigitB) {
            std::size_t ie = i, je = j;
            while (ie < a.size() && a[ie] >= '0' && a[ie] <= '9')
                ++ie;
            while (je < b.size() && b[je] >= '0' && b[je] <= '9')
                ++je;
            // Compare the values: leading zeros off, then length, then digits.
            std::size_t is = i, js = j;
            // "is + 1 < ie" keeps one digit, so "000" compares as "0".
            while (is + 1 < ie && a[is] == '0')
                ++is;
            while (js + 1 < je && b[js] == '0')
                ++js;
            if (ie - is != je - js) return ie - is < je - js;
            const int n = a.compare(is, ie - is, b, js, je - js);
            if (n != 0) return n < 0;
            i = ie;
            j = je;
            continue;
        }
        // The comparison is on unsigned char, so bytes above 0x7F sort after ASCII.
        if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    if ((a.size() - i) != (b.size() - j)) return a.size() - i < b.size() - j;
    return a < b;
}

std::vector<std::string> ListSerialDeviceNames(const std::filesystem::path& devFolder)
{
    // Only ttyS, ttyUSB and ttyACM followed by nothing but digits are taken, such as ttyUSB0 but
    // not ttyUSB or ttyS0a. The set removes duplicates. With ec, a missing folder gives no entries
    // instead of throwing.
    std::set<std::string> setNames;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(devFolder, ec)) {
        const std::string strLeaf = entry.path().filename().string();
        for (const char* pszPrefix : {"ttyS", "ttyUSB", "ttyACM"}) {
            const std::size_t nPrefix = std::strlen(pszPrefix);
            if (strLeaf.size() > nPrefix && strLeaf.compare(0, nPrefix, pszPrefix) == 0 &&
                std::all_of(strLeaf.begin() + static_cast<std::ptrdiff_t>(nPrefix), strLeaf.end(),
                            [](char c) { return c >= '0' && c <= '9'; })) {
                setNames.insert(entry.path().string());
                break;
            }
        }
    }
    // Every by-id link is added as well, so a device can appear both under its link and under its
    // own name.
    for (const auto& entry : std::filesystem::directory_iterator(devFolder / "serial" / "by-id", ec))
        setNames.insert(entry.path().string());
    std::vector<std::string> astr(setNames.begin(), setNames.end());
    std::stable_sort(astr.begin(), astr.end(), PortNameLess);
    return astr;
}

std::vector<SSerialPortInfo> EnumerateSerialPorts(std::vector<std::string>& astrPorts)
{
    std::vector<std::string> astrNames = ListSerialDeviceNames("/dev");
    // Ports that libserialport finds and the folder scan does not (on-board
    // UARTs such as ttyAMA0, Bluetooth serial links).
    sp_port** ppList = nullptr;
    if (sp_list_ports(&ppList) == SP_OK && ppList) {
        for (sp_port** pp = ppList; *pp; ++pp) {
            const std::string strName = sp_get_port_name(*pp);
            // A library name is added only when it does not exactly match a name already found;
            // the list is sorted again afterwards.
            if (std::find(astrNames.begin(), astrNames.end(), strName) == astrNames.end()) astrNames.push_back(strName);
        }
        sp_free_port_list(ppList);
    }
    std::stable_sort(astrNames.begin(), astrNames.end(), PortNameLess);

    std::vector<SSerialPortInfo> aPorts;
    for (const std::string& strName : astrNames) {
        // These placeholders stay whenever libserialport does not know the device.
        SSerialPortInfo info{strName, "<unknown>", "<Local>", "<Legacy>"};
        sp_port* pPort = nullptr;
        if (sp_get_port_by_name(ResolvedDevicePath(strName).c_str(), &pPort) == SP_OK) {
            if (const char* psz = sp_get_port_description(pPort); psz && *psz) info.strDescription = psz;
            switch (sp_get_port_transport(pPort)) {
            case SP_TRANSPORT_USB:
                info.strParent = "USB";
                if (const char* psz = sp_get_port_usb_manufacturer(pPort); psz && *psz) info.strManufacturer = psz;
                break;
            case SP_TRANSPORT_BLUETOOTH:
                info.strParent = "Bluetooth";
                break;
            // Native and every other transport fall here.
            default:
                info.strParent = "Native";
                break;
            }
            sp_free_port(pPort);
        }
        aPorts.push_back(std::move(info));
    }

    // astrPorts receives the same names in the same order as the returned list.
    astrPorts.clear();
    AppLog("Found %d serial ports", static_cast<int>(aPorts.size()));
    for (const SSerialPortInfo& info : aPorts) {
        astrPorts.push_back(info.strName);
        AppLog("  %s, %s, %s, %s", info.strName.c_str(), info.strDescription.c_str(), info.strParent.c_str(),
               info.strManufacturer.c_str());
    }
    AppLog("-");
    return aPorts;
}
