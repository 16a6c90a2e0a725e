#pragma once
// English texts for system and socket error codes, for message boxes and log
// lines that report a system failure.
#include <string>

// A system error (errno) with its text. Built without a code it takes the
// calling thread's errno. Unknown codes give "Unknown error N" with m_bOK
// false. A busy device (EBUSY) gets " The device is held open by another
// program." appended, for the serial-port users.
class CWin32Error {
public:
    CWin32Error();
    explicit CWin32Error(int nError);

    // Fills m_strText and m_bOK from m_dwError.
    void FormatText();

    bool m_bOK = false;
    int m_dwError = 0;
    std::string m_strText;
};

// A socket error with its English description: a code of the Windows socket
// table (10000 and up) or a POSIX errno value from a socket call, which is
// described with the text of its socket-table counterpart; else the system
// text; else "Unknown Windows socket error N" with m_bOK false.
class CSocketError {
public:
    explicit CSocketError(int nError);

    // A getaddrinfo() result (EAI_...), described as the name-lookup errors
    // of the socket table ("Host not found." and so on).
    static CSocketError FromAddrInfo(int nEaiError);

    bool m_bOK = false;
    int m_nError = 0;
    std::string m_strText;

    // The socket-table text of a code, or null.
    static const char* TableText(int nCode);
};
