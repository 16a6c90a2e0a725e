/*
 * Checks the error texts built for system error numbers and socket error codes. Known numbers get
 * the system's message, some with an extra hint, while unknown numbers get a fallback text with
 * m_bOK false. Socket codes accept both POSIX errno values and the Windows socket numbers, and
 * getaddrinfo results map through FromAddrInfo.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <netdb.h>

#include "core/ErrorText.h"

TEST(ErrorText, SystemErrors)
{
    CWin32Error denied(EACCES);
    EXPECT_TRUE(denied.m_bOK);
    EXPECT_EQ(denied.m_strText, "Permission denied");
    CWin32Error busy(EBUSY);
    // EBUSY gets the system text followed by an added sentence about another program holding the
    // device.
    EXPECT_EQ(busy.m_strText, "Device or resource busy The device is held open by another program.");
    CWin32Error unknown(98765);
    EXPECT_FALSE(unknown.m_bOK);
    EXPECT_EQ(unknown.m_strText, "Unknown error 98765");
    errno = ENOENT;
    // Built without an argument, the error takes its number from errno at construction, which is
    // why errno is set just before.
    CWin32Error last;
    EXPECT_EQ(last.m_dwError, ENOENT);
    EXPECT_EQ(last.m_strText, "No such file or directory");
}

TEST(ErrorText, SocketErrors)
{
    struct {
        int nCode;
        const char* pszText;
    } const aCases[] = {
        {10060, "Connection timed out."},
        {ETIMEDOUT, "Connection timed out."},
        {ECONNREFUSED, "Connection refused."},
        {10061, "Connection refused."},
        {EHOSTUNREACH, "No route to host."},
        {11001, "Host not found."},
        {10092, "WINSOCK.DLL version out of range."},
        {ENOENT, "No such file or directory"}, // no table entry: the system text
    };
    for (const auto& c : aCases) {
        CSocketError err(c.nCode);
        EXPECT_TRUE(err.m_bOK) << c.nCode;
        EXPECT_EQ(err.m_nError, c.nCode);
        EXPECT_EQ(err.m_strText, c.pszText) << c.nCode;
    }
    CSocketError unknown(12345);
    EXPECT_FALSE(unknown.m_bOK);
    EXPECT_EQ(unknown.m_strText, "Unknown Windows socket error 12345");
    EXPECT_EQ(CSocketError(-3).m_strText, "Unknown Windows socket error -3");

    EXPECT_EQ(CSocketError::FromAddrInfo(EAI_NONAME).m_strText, "Host not found.");
    EXPECT_EQ(CSocketError::FromAddrInfo(EAI_AGAIN).m_strText, "Non-authoritative host not found.");
    EXPECT_FALSE(CSocketError::FromAddrInfo(EAI_FAMILY).m_strText.empty());
}
