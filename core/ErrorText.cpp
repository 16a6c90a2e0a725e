/*
 * Turns errno values, socket codes and name-lookup codes into English text. CWin32Error reads the
 * C library's message. CSocketError first maps a POSIX errno to a code of its own socket table and
 * looks that code up. If that fails it falls back to CWin32Error's text, then to an "Unknown ...
 * N" line. FromAddrInfo maps getaddrinfo results onto the same table or to the library's own text.
 */
#include "core/ErrorText.h"

#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <utility>

#include "core/AppLog.h"

// Reads errno when the object is built, so it must be constructed before any other call can change
// errno.
CWin32Error::CWin32Error() : m_dwError(errno)
{
    FormatText();
}

CWin32Error::CWin32Error(int nError) : m_dwError(nError)
{
    FormatText();
}

void CWin32Error::FormatText()
{
    // m_bOK starts false, so every early return reports failure.
    m_bOK = false;
    char buf[512];
    const char* psz = strerror_r(m_dwError, buf, sizeof buf);
    const std::string strUnknown = Format("Unknown error %d", m_dwError);
    // An empty text, or one that reads exactly like this code's own "Unknown error N", counts as
    // unknown.
    if (!psz || !*psz || strUnknown == psz) {
        m_strText = Format("Unknown error %u", static_cast<unsigned>(m_dwError));
        return;
    }
    // Line breaks (CR LF or LF CR pairs) fold to one blank.
    m_strText.clear();
    for (const char* p = psz; *p; ++p) {
        // A CR LF or LF CR pair becomes one blank; a lone CR or LF is copied as it is.
        if ((p[0] == '\r' && p[1] == '\n') || (p[0] == '\n' && p[1] == '\r')) {
            m_strText += ' ';
            ++p;
        } else {
            m_strText += *p;
        }
    }
    m_bOK = true;
    // Trailing blanks and line breaks are trimmed first because the appended sentence brings its
    // own leading blank.
    if (m_dwError == EBUSY) {
        while (!m_strText.empty() && std::strchr(" \t\r\n", m_strText.back()))
            m_strText.pop_back();
        m_strText += " The device is held open by another program.";
    }
}

namespace {

struct SCodeText {
    int nCode;
    const char* pszText;
};

constexpr SCodeText kSocketTable[] = {
    {6, "Specified event object handle is invalid."},
    {8, "Insufficient memory available."},
    {87, "One or more parameters are invalid."},
    {995, "Overlapped operation aborted."},
    {996, "Overlapped I/O event object not in signaled state."},
    {997, "Overlapped operations will complete later."},
    {10004, "Interrupted function call."},
    {10013, "Permission denied."},
    {10014, "Bad address."},
    {10022, "Invalid argument."},
    {10024, "Too many open files."},
    {10035, "Resource temporarily unavailable."},
    {10036, "Operation now in progress."},
    {10037, "Operation already in progress."},
    {10038, "Socket operation on non-socket."},
    {10039, "Destination address required."},
    {10040, "Message too long."},
    {10041, "Protocol wrong type for socket."},
    {10042, "Bad protocol option."},
    {10043, "Protocol not supported."},
    {10044, "Socket type not supported."},
    {10045, "Operation not supported."},
    {10046, "Protocol family not supported."},
    {10047, "Address family not supported by protocol family."},
    {10048, "Address already in use."},
    {10049, "Cannot assign requested address."},
    {10050, "Network is down."},
    {10051, "Network is unreachable."},
    {10052, "Network dropped connection on reset."},
    {10053, "Software caused connection abort."},
    {10054, "Connection reset by peer."},
    {10055, "No buffer space available."},
    {10056, "Socket is already connected."},
    {10057, "Socket is not connected."},
    {10058, "Cannot send after socket shutdown."},
    {10060, "Connection timed out."},
    {10061, "Connection refused."},
    {10064, "Host is down."},
    {10065, "No route to host."},
    {10067, "Too many processes."},
    {10091, "Network subsystem is unavailable."},
    {10092, "WINSOCK.DLL version out of range."},
    {10093, "Successful WSAStartup not yet performed."},
    {10101, "Graceful shutdown in progress."},
    {10107, "System call failure."},
    {10109, "Class type not found."},
    {11001, "Host not found."},
    {11002, "Non-authoritative host not found."},
    {11003, "This is a non-recoverable error."},
    {11004, "Valid name, no data record of requested type."},
};

// POSIX errno values of socket calls and their socket-table counterparts.
constexpr std::pair<int, int> kErrnoToSocket[] = {
    {ENOMEM, 8},
    {ECANCELED, 995},
    {EINTR, 10004},
    {EACCES, 10013},
    {EFAULT, 10014},
    {EINVAL, 10022},
    {EMFILE, 10024},
    {EAGAIN, 10035},
    {EINPROGRESS, 10036},
    {EALREADY, 10037},
    {ENOTSOCK, 10038},
    {EDESTADDRREQ, 10039},
    {EMSGSIZE, 10040},
    {EPROTOTYPE, 10041},
    {ENOPROTOOPT, 10042},
    {EPROTONOSUPPORT, 10043},
    {ESOCKTNOSUPPORT, 10044},
    {EOPNOTSUPP, 10045},
    {EPFNOSUPPORT, 10046},
    {EAFNOSUPPORT, 10047},
    {EADDRINUSE, 10048},
    {EADDRNOTAVAIL, 10049},
    {ENETDOWN, 10050},
    {ENETUNREACH, 10051},
    {ENETRESET, 10052},
    {ECONNABORTED, 10053},
    {ECONNRESET, 10054},
    {ENOBUFS, 10055},
    {EISCONN, 10056},
    {ENOTCONN, 10057},
    {ESHUTDOWN, 10058},
    {ETIMEDOUT, 10060},
    {ECONNREFUSED, 10061},
    {EHOSTDOWN, 10064},
    {EHOSTUNREACH, 10065},
    {EPIPE, 10058},
};

} // namespace

const char* CSocketError::TableText(int nCode)
{
    for (const auto& entry : kSocketTable)
        if (entry.nCode == nCode) return entry.pszText;
    return nullptr;
}

CSocketError::CSocketError(int nError) : m_bOK(true), m_nError(nError)
{
    // Codes of 10000 and up are looked up directly. Codes 1 to 9999 are read as errno values and
    // mapped, and the last matching pair wins. Zero and negative codes find no table entry.
    int nTableCode = nError >= 10000 ? nError : 0;
    if (nError > 0 && nError < 10000) {
        for (const auto& [nErrno, nCode] : kErrnoToSocket)
            if (nErrno == nError) nTableCode = nCode;
    }
    // For example ECONNREFUSED maps to 10061 and gives "Connection refused.". EPIPE and ESHUTDOWN
    // both give "Cannot send after socket shutdown.".
    if (const char* psz = nTableCode ? TableText(nTableCode) : nullptr) {
        m_strText = psz;
        return;
    }
    // An errno with no table text falls back to the system message when CWin32Error finds one.
    if (nError > 0 && nError < 10000) {
        CWin32Error err(nError);
        if (err.m_bOK) {
            m_strText = err.m_strText;
            return;
        }
    }
    m_bOK = false;
    m_strText = Format("Unknown Windows socket error %d", nError);
}

CSocketError CSocketError::FromAddrInfo(int nEaiError)
{
    switch (nEaiError) {
    case EAI_NONAME:
        return CSocketError(11001);
    case EAI_AGAIN:
        return CSocketError(11002);
    case EAI_FAIL:
        return CSocketError(11003);
#ifdef EAI_NODATA
    case EAI_NODATA:
        return CSocketError(11004);
#endif
    // errno is read here, so it must still hold the value left by the failed getaddrinfo call.
    case EAI_SYSTEM:
        return CSocketError(errno);
    default:
        break;
    }
    // Other codes keep the getaddrinfo value as m_nError and take the library's text. The object
    // built with 0 is fully overwritten.
    CSocketError err(0);
    err.m_nError = nEaiError;
    err.m_bOK = true;
    err.m_strText = gai_strerror(nEaiError);
    return err;
}
