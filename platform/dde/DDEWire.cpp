/*
 * Frames, parses and carries the link's messages over a stream socket. LayoutOf is the one table
 * of which fields each code has, in a peer's layout or as the awaited answer; the decoder and both
 * encoders read from it. DecodeDDEMessage checks each length prefix against its limit before
 * waiting for the bytes behind it. CDDEStream keeps an input buffer filled by ReadAvailable and
 * taken apart by Next, and an output queue drained by FlushOutput. WaitFor combines both with
 * poll, putting unrelated messages aside in m_queue until the awaited answer or a Fail arrives.
 */
#include "platform/dde/DDEWire.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Which fields follow the code byte, always in the order name, format, data; bValid false marks a
// code unknown in that role.
struct SLayout {
    bool bValid = false;
    bool bName = false;
    bool bFormat = false;
    bool bData = false;
};

// For example, AdviseStart as a peer's message carries an item name, while as the awaited answer
// it is the code alone; RequestReply is known only as an answer.
SLayout LayoutOf(EDDEMessage eCode, bool bAnswer)
{
    using E = EDDEMessage;
    if (bAnswer) {
        switch (eCode) {
        case E::Connect:
        case E::AdviseStart:
        case E::AdviseStop:
        case E::Fail:
            return {true, false, false, false};
        case E::RequestReply:
            return {true, false, false, true};
        default:
            return {};
        }
    }
    switch (eCode) {
    case E::Execute:
        return {true, false, true, true};
    case E::Request:
        return {true, true, true, false};
    case E::Poke:
    case E::Advise:
        return {true, true, true, true};
    case E::AdviseStart:
    case E::AdviseStop:
    case E::Connect:
        return {true, true, false, false};
    case E::Fail:
    case E::Disconnect:
        return {true, false, false, false};
    default:
        return {};
    }
}

// Writes the low 32 bits of n, least significant byte first; 300 becomes the bytes 2C 01 00 00.
void Put32(std::string& out, std::size_t n)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
}

// Reads one length-prefixed field at bytes[nPos]; false when incomplete or
// refused (strWhy set).
enum class EField { Incomplete, Done, Refused };
// Done advances nPos past the prefix and the bytes; Incomplete and Refused leave nPos and out
// untouched.
EField ReadField(std::string_view bytes, std::size_t& nPos, std::size_t nMax, const char* pszWhat, std::string& out,
                 std::string& strWhy)
{
    if (bytes.size() - nPos < 4) return EField::Incomplete;
    std::uint32_t n = 0;
    for (int i = 0; i < 4; ++i)
        n |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[nPos + i])) << (8 * i);
    // Refusing as soon as the four prefix bytes are in means the reader never waits for, or
    // buffers, a claimed 5000-byte data field against a 4096-byte limit.
    if (n > nMax) {
        strWhy = std::string(pszWhat) + " of " + std::to_string(n) + " bytes claimed (at most " + std::to_string(nMax) +
                 ")";
        return EField::Refused;
    }
    // Safe from underflow because the check above guarantees at least four bytes remain after
    // nPos.
    if (bytes.size() - nPos - 4 < n) return EField::Incomplete;
    out.assign(bytes.substr(nPos + 4, n));
    nPos += 4 + n;
    return EField::Done;
}

} // namespace

EDDEDecode DecodeDDEMessage(std::string_view bytes, EDDEMessage eAwaited, SDDEMessage& msg, std::size_t& nUsed,
                            std::string& strWhy)
{
    if (bytes.empty()) return EDDEDecode::Incomplete;
    const auto eCode = static_cast<EDDEMessage>(static_cast<unsigned char>(bytes[0]));
    // A Fail takes the answer's layout only while some answer is awaited; with None every code is
    // read in the peer's layout.
    const bool bAnswer = eAwaited != EDDEMessage::None && (eCode == eAwaited || eCode == EDDEMessage::Fail);
    const SLayout layout = LayoutOf(eCode, bAnswer);
    if (!layout.bValid) {
        strWhy = "unknown message code " + std::to_string(static_cast<int>(eCode));
        return EDDEDecode::Refused;
    }
    SDDEMessage out;
    out.eCode = eCode;
    std::size_t nPos = 1;
    auto field = [&](bool bWanted, std::size_t nMax, const char* pszWhat, std::string& str) {
        return bWanted ? ReadField(bytes, nPos, nMax, pszWhat, str, strWhy) : EField::Done;
    };
    // The label is used only in the refusal text.
    EField e = field(layout.bName, kDDEMaxNameBytes, eCode == EDDEMessage::Connect ? "a topic" : "an item name",
                     out.strName);
    if (e == EField::Done && layout.bFormat) {
        // The format byte has no length prefix: one byte must be present before the data field can
        // be read.
        if (bytes.size() <= nPos) return EDDEDecode::Incomplete;
        out.nFormat = static_cast<unsigned char>(bytes[nPos++]);
    }
    if (e == EField::Done) e = field(layout.bData, kDDEMaxDataBytes, "data", out.strData);
    if (e == EField::Refused) return EDDEDecode::Refused;
    if (e == EField::Incomplete) return EDDEDecode::Incomplete;
    // msg and nUsed are written only when a whole message was decoded; on Incomplete or Refused
    // they keep their old values.
    msg = std::move(out);
    nUsed = nPos;
    return EDDEDecode::Message;
}

std::string EncodeDDEMessage(EDDEMessage eCode, std::string_view strName, int nFormat, std::string_view strData,
                             bool bAnswer)
{
    const SLayout layout = LayoutOf(eCode, bAnswer);
    std::string out(1, static_cast<char>(eCode));
    if (layout.bName) {
        // Names and data over the limits are cut, not refused, so every encoded message also
        // decodes.
        strName = strName.substr(0, kDDEMaxNameBytes);
        Put32(out, strName.size());
        out.append(strName);
    }
    // Only the format's low byte is sent, so 257 goes out as 1.
    if (layout.bFormat) out.push_back(static_cast<char>(nFormat & 0xFF));
    if (layout.bData) {
        strData = strData.substr(0, kDDEMaxDataBytes);
        Put32(out, strData.size());
        out.append(strData);
    }
    return out;
}

std::string EncodeDDEAnswer(EDDEMessage eCode)
{
    // One byte; used for answers that have only a code, such as Connect, AdviseStart, AdviseStop
    // and Fail.
    return std::string(1, static_cast<char>(eCode));
}

// ---------------------------------------------------------------------------
// CDDEStream

CDDEStream::CDDEStream(int fd) : m_fd(fd)
{
}

bool CDDEStream::ReadAvailable(std::size_t nMaxBytes)
{
    // At most 8192 bytes per recv, and no more than the rest of nMaxBytes.
    char buf[8192];
    std::size_t nRead = 0;
    // Stops after nMaxBytes even if the socket still holds more, so one call cannot read without
    // end; the rest stays in the socket for the next call.
    while (nRead < nMaxBytes) {
        const ssize_t n = ::recv(m_fd, buf, std::min(sizeof buf, nMaxBytes - nRead), MSG_DONTWAIT);
        if (n > 0) {
            m_strIn.append(buf, static_cast<std::size_t>(n));
            nRead += static_cast<std::size_t>(n);
            continue;
        }
        // Zero from recv means the peer closed its side; bytes read before that stay in m_strIn
        // and can still be decoded.
        if (n == 0) return false;
        if (errno == EINTR) continue;
        // Running out of data counts as success; any other error means the socket failed.
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
    return true;
}

EDDEDecode CDDEStream::Next(EDDEMessage eAwaited, SDDEMessage& msg, std::string& strWhy)
{
    std::size_t nUsed = 0;
    const EDDEDecode e = DecodeDDEMessage(m_strIn, eAwaited, msg, nUsed, strWhy);
    // Only a decoded message is removed from the input; a partial one stays for the next read.
    if (e == EDDEDecode::Message) m_strIn.erase(0, nUsed);
    return e;
}

bool CDDEStream::FlushOutput()
{
    while (!m_strOut.empty()) {
        // MSG_NOSIGNAL makes a closed peer show up as an error return rather than a SIGPIPE.
        const ssize_t n = ::send(m_fd, m_strOut.data(), m_strOut.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            m_strOut.erase(0, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // A full socket buffer is not an error: the rest stays queued and true is returned; any
        // other failure, or a send of zero bytes, returns false.
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    return true;
}

bool CDDEStream::Send(std::string_view bytes)
{
    // An overflowing send is refused whole, before anything is queued.
    if (m_strOut.size() + bytes.size() > kMaxQueuedOutput) return false;
    m_strOut.append(bytes);
    return FlushOutput();
}

EDDEDecode CDDEStream::WaitFor(EDDEMessage eAwaited, SDDEMessage& msg, std::chrono::steady_clock::time_point tDeadline,
                               std::string& strWhy)
{
    for (;;) {
        SDDEMessage next;
        const EDDEDecode e = Next(eAwaited, next, strWhy);
        if (e == EDDEDecode::Refused) return e;
        if (e == EDDEDecode::Message) {
            // A Fail is taken as the answer to whatever is awaited.
            if (next.eCode == eAwaited || next.eCode == EDDEMessage::Fail) {
                msg = std::move(next);
                return e;
            }
            // A disconnect is never put aside: it ends the wait at once.
            if (next.eCode == EDDEMessage::Disconnect) {
                strWhy = "the peer ended the conversation";
                return EDDEDecode::Refused;
            }
            if (m_queue.size() >= kMaxQueued) {
                strWhy = "too many messages before the answer";
                return EDDEDecode::Refused;
            }
            m_queue.push_back(std::move(next));
            continue;
        }
        // Incomplete: send what waits, then wait for more.
        if (!FlushOutput()) {
            strWhy = "the connection failed";
            return EDDEDecode::Refused;
        }
        const auto tNow = std::chrono::steady_clock::now();
        if (tNow >= tDeadline) {
            strWhy = "no answer in time";
            return EDDEDecode::Refused;
        }
        // POLLOUT is asked for only while output waits, so an idle writable socket does not wake
        // the loop.
        pollfd pfd{m_fd, static_cast<short>(POLLIN | (m_strOut.empty() ? 0 : POLLOUT)), 0};
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(tDeadline - tNow).count();
        // The wait is clamped between 1 ms and one minute; longer deadlines are reached through
        // more rounds of the loop.
        const int rc = ::poll(&pfd, 1, static_cast<int>(std::clamp<long long>(ms, 1, 60000)));
        if (rc < 0 && errno != EINTR) {
            strWhy = std::string("the connection failed: ") + std::strerror(errno);
            return EDDEDecode::Refused;
        }
        // A hang-up or error also counts as readable, so a closed peer is noticed by ReadAvailable
        // returning false.
        if (rc > 0 && (pfd.revents & (POLLIN | POLLHUP | POLLERR)) && !ReadAvailable()) {
            // What came before the close may still hold the answer.
            const EDDEDecode eLast = Next(eAwaited, next, strWhy);
            if (eLast == EDDEDecode::Message && (next.eCode == eAwaited || next.eCode == EDDEMessage::Fail)) {
                msg = std::move(next);
                return eLast;
            }
            // A framing refusal keeps its own reason in strWhy; anything else is reported as the
            // peer closing.
            if (eLast != EDDEDecode::Refused) strWhy = "the peer closed the connection";
            return EDDEDecode::Refused;
        }
    }
}
