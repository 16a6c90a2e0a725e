#pragma once
// The bytes of the tracking server's link: the framing of wxWidgets IPC on a
// stream socket, read with bounds.
//
// A message is a one-byte code, then, by code, a name (the topic of a
// connect, else an item), a one-byte clipboard format and data. A name and
// data are each a 32-bit little-endian length followed by that many bytes.
//
// | code            | from the client (or any peer) | as the awaited answer |
// |-----------------|-------------------------------|-----------------------|
// | 1  Execute      | format, data                  |                       |
// | 2  Request      | item, format                  |                       |
// | 3  Poke         | item, format, data            |                       |
// | 4  AdviseStart  | item                          | (code only)           |
// | 6  Advise       | item, format, data            |                       |
// | 7  AdviseStop   | item                          | (code only)           |
// | 8  RequestReply |                               | data                  |
// | 9  Fail         | (code only)                   | (code only)           |
// | 10 Connect      | topic                         | (code only)           |
// | 11 Disconnect   | (code only)                   |                       |
//
// The same code has two layouts (a client's AdviseStart names the item, the
// server's answer is the code alone), so a reader says which answer it waits
// for. A length above the limits below is refused as soon as its four bytes
// are in, before anything is kept for it: a peer cannot make the reader hold
// more than one message of the limits' size, nor wait for bytes that would
// exceed them.
//
// No wxWidgets here; CDDEStream reads and writes a socket without waiting,
// except in WaitFor, which waits until a deadline.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

enum class EDDEMessage : std::uint8_t {
    None = 0,
    Execute = 1,
    Request = 2,
    Poke = 3,
    AdviseStart = 4,
    AdviseRequest = 5, // never sent by either side
    Advise = 6,
    AdviseStop = 7,
    RequestReply = 8,
    Fail = 9,
    Connect = 10,
    Disconnect = 11,
};

// The longest topic or item name, and the most data in one message (an advise
// holds at most 4,095 characters and a zero; a tracking text 256 bytes).
constexpr std::size_t kDDEMaxNameBytes = 255;
constexpr std::size_t kDDEMaxDataBytes = 4096;

struct SDDEMessage {
    EDDEMessage eCode = EDDEMessage::None;
    std::string strName; // the topic of a connect, else the item
    int nFormat = 0;
    std::string strData;
};

enum class EDDEDecode {
    Incomplete, // more bytes are needed (none of them are beyond the limits)
    Message,    // one message decoded
    Refused,    // not a message of the link: the conversation must end
};

// Decodes the message at the front of bytes. eAwaited is the answer the
// reader waits for (Connect, AdviseStart, AdviseStop or RequestReply), or
// None: that code and Fail then take the answer's layout. On Message, nUsed
// is the message's length; on Refused, strWhy says why.
EDDEDecode DecodeDDEMessage(std::string_view bytes, EDDEMessage eAwaited, SDDEMessage& msg, std::size_t& nUsed,
                            std::string& strWhy);

// The bytes of a message in the layout of a client's message (bAnswer false)
// or of an answer. Names and data are cut to the limits.
std::string EncodeDDEMessage(EDDEMessage eCode, std::string_view strName = {}, int nFormat = 0,
                             std::string_view strData = {}, bool bAnswer = false);
// An answer that is the code alone.
std::string EncodeDDEAnswer(EDDEMessage eCode);

// One end of a link on a connected stream socket (it does not close it).
// Input is read as it comes and decoded; output goes out at once, or waits in
// a bounded queue while the peer's side is full.
class CDDEStream {
public:
    // At most this much output waits for a peer that does not read.
    static constexpr std::size_t kMaxQueuedOutput = 64 * 1024;

    explicit CDDEStream(int fd);
    int GetFd() const { return m_fd; }

    // Reads what the socket holds now, at most nMaxBytes, without waiting.
    // False when the peer has closed its side or the socket failed.
    bool ReadAvailable(std::size_t nMaxBytes = 64 * 1024);
    // The next message from what was read.
    EDDEDecode Next(EDDEMessage eAwaited, SDDEMessage& msg, std::string& strWhy);
    // True when input is waiting to be decoded.
    bool HasInput() const { return !m_strIn.empty(); }

    // Sends bytes (queued behind any waiting output). False when the socket
    // failed or the peer left more than kMaxQueuedOutput unread.
    bool Send(std::string_view bytes);

    // Waits until the answer eAwaited (or Fail) has arrived, until the
    // deadline. Messages of other kinds that arrive first are kept in
    // m_queue (at most kMaxQueued; more are refused). Message when the answer
    // is in msg; Refused (with strWhy) when the peer closed, broke the
    // framing, or the deadline passed.
    static constexpr std::size_t kMaxQueued = 64;
    EDDEDecode WaitFor(EDDEMessage eAwaited, SDDEMessage& msg, std::chrono::steady_clock::time_point tDeadline,
                       std::string& strWhy);
    std::deque<SDDEMessage> m_queue;

private:
    bool FlushOutput();

    int m_fd;
    std::string m_strIn;  // read, not yet decoded
    std::string m_strOut; // waiting to be sent
};
