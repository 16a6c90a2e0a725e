#pragma once
// The serial transport under every rotator protocol: a port named by its
// device path ("/dev/ttyUSB0", "/dev/serial/by-id/usb-FTDI_..."), opened for
// the program alone at the chosen speed with 8 data bits, no parity and one
// stop bit, no flow control, DTR and RTS cleared.
//
// Threading: a port belongs to one thread (the "Rotator" worker); nothing in
// it is locked. Log lines go to the application log, which any thread may use.
//
// Errors: nothing throws. An open error is logged and, when an owner is
// given, handed to it as a "Terravane::nMsgMessageBox" request (caption
// "Connecting"); the port stays closed. Every exchange on a closed port fails
// at once without a log line. A device that goes away during an exchange (a
// USB adapter unplugged, the far end of a pseudo-terminal closed) ends the
// exchange with its error, closes the port and marks it lost (IsLost), so
// that the owner can report the end of the connection.
//
// Exchanges: a command is written in one call (at most 100 ms per byte plus
// 100 ms); the reply is read byte by byte, each byte waited for at most
// 100 ms, up to a terminator byte or a maximum length; terminator 0 reads
// until the controller has been silent for 100 ms.
//
// Devices: libserialport opens and sets up the devices it knows (every
// serial device in the system's tty class). A terminal it does not know, such
// as a pseudo-terminal of a network-to-serial bridge, is opened and set up
// directly through termios with the same line settings.
#include <cstdarg>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class IMessageTarget;

// The message-box style that a port's open error asks for: a warning icon.
constexpr unsigned kMessageBoxIconWarning = 0x30;

class CSerialPort {
public:
    CSerialPort();
    virtual ~CSerialPort();
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    // Opens the port at the speed (its text with every ',' removed). On
    // failure: logged, a message box requested from pOwner (when not null),
    // false.
    bool Open(IMessageTarget* pOwner, const std::string& strPort, const std::string& strSpeed);
    // Clears DTR and RTS, discards pending bytes and closes; "Closed" is
    // logged when the port was open.
    void Close();
    bool IsOpen() const;

    // Writes the command's bytes. False on a closed port (nothing logged) or
    // a failed write ("Error writing ..." logged).
    bool Write(const char* pszLabel, std::string_view strCommand);
    // What an exchange expects after its command: the reply to a query (a
    // heading, a parameter), or whatever a command such as a move may bring,
    // which is usually nothing.
    enum class EReply { Awaited, Optional };
    // Writes the command and collects the reply into strReply (emptied
    // first): up to and including cTerminator (0: until 100 ms of silence),
    // at most nMaxReply bytes. True when at least one reply byte arrived.
    bool WriteRead(const char* pszLabel, std::string_view strCommand, char cTerminator, std::string& strReply,
                   std::size_t nMaxReply, EReply eReply = EReply::Awaited);
    // For tests whose scripted controller may answer late (a loaded machine,
    // a sanitizer build) or whose device vanishes during the reply wait. The
    // program waits 100 ms for every reply byte; a test may part the two
    // waits that this serves: nSilenceMs for each byte of an exchange that
    // ends on silence and for an optional reply that may never come (the end
    // of every move), nFirstReplyByteMs for the first byte of an awaited
    // reply (0: nSilenceMs as well).
    void SetReplyByteTimeoutForTests(int nSilenceMs, int nFirstReplyByteMs = 0)
    {
        m_nReplyByteTimeoutMs = nSilenceMs;
        m_nFirstReplyByteTimeoutMs = nFirstReplyByteMs > 0 ? nFirstReplyByteMs : nSilenceMs;
    }

    // A status line "<port>: text" in the application log ("-" for an empty
    // text).
    void Trace(const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));
    // An exchange line (see FormatTraceData) in the application log; a null
    // label logs "-".
    void TraceData(const char* pszLabel, const char* pszDirection, std::string_view bytes, const std::string& strError);

    // "Reply: AZ=123<0D><0A>", "Write: C<0D> [Get Azimuth]", with an error
    // text at the end; bytes 0x20..0x7E as they are, any other as <XX>; the
    // printable form stops once it has reached 4086 characters; trailing
    // blanks removed.
    static std::string FormatTraceData(const char* pszLabel, const char* pszDirection, std::string_view bytes,
                                       const std::string& strError);

    const std::string& GetPortName() const { return m_strPortName; }
    const std::string& GetSpeed() const { return m_strSpeed; }
    // The owner given to the last Open.
    IMessageTarget* GetOwner() const { return m_pOwner; }
    // True once the device went away during an exchange (the port is then
    // closed); cleared by the next Open.
    bool IsLost() const { return m_bLost; }
    const std::string& GetLostReason() const { return m_strLostReason; }

    bool m_bTrace = false;     // log every exchange
    bool m_bTraceOnce = false; // log the exchange in progress even without m_bTrace

    class CDevice; // the open device (libserialport or termios)

private:
    bool ReadByte(unsigned char& byte, int nTimeoutMs, std::string& strError);
    void MarkLost(const std::string& strError);

    std::string m_strPortName;
    std::string m_strSpeed;
    IMessageTarget* m_pOwner = nullptr;
    std::unique_ptr<CDevice> m_pDevice; // null while closed
    bool m_bLost = false;
    std::string m_strLostReason;
    int m_nReplyByteTimeoutMs = 100;      // each reply byte after the first, and an optional reply's first
    int m_nFirstReplyByteTimeoutMs = 100; // the first byte of an awaited reply
};

// One serial port on offer: its device path and what the system says of it.
struct SSerialPortInfo {
    std::string strName;         // device path
    std::string strDescription;  // "<unknown>" when the system gives none
    std::string strParent;       // the bus: "USB", "Bluetooth", "Native"; "<Local>" when unknown
    std::string strManufacturer; // "<Legacy>" when unknown
};

// The serial devices below a device folder (normally "/dev"): every ttyS*,
// ttyUSB* and ttyACM* and every link in serial/by-id, sorted with
// PortNameLess, each once; descriptions are left for the caller.
std::vector<std::string> ListSerialDeviceNames(const std::filesystem::path& devFolder);

// True when the path (after links) is a character device, such as a
// terminal; nothing is opened.
bool IsCharacterDevice(const std::string& strPath);

// Orders port names as a person would: runs of digits by their value
// ("/dev/ttyS2" before "/dev/ttyS10"), the rest by character.
bool PortNameLess(const std::string& a, const std::string& b);

// The ports of this machine with their descriptions (from libserialport where
// it knows the device), sorted; logs "Found %d serial ports", one line per
// port and "-". Returns the names in astrPorts.
std::vector<SSerialPortInfo> EnumerateSerialPorts(std::vector<std::string>& astrPorts);
