/*
 * Exercises the page fetcher against a local HTTP server run by the test. It covers the User-Agent
 * the fetcher builds, how a body is split into lines, and what a fetch leaves in m_aLines,
 * m_strText, m_nStatus and m_strError. It also checks how the program-wide closing flag ends a
 * stalled read. That flag is shared state, so the last test sets it and clears it again before any
 * assertion can return early.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

#include "core/Closing.h"
#include "core/GetWebPage.h"
#include "support/LocalHttpServer.h"
#include "support/Waits.h"

using tvtest::CLocalHttpServer;
using tvtest::SHttpReply;

TEST(GetWebPage, UserAgent)
{
    // With no identity parts, or an empty first part, the agent is the bare product token; a null
    // later part shows as an empty field between commas.
    EXPECT_EQ(CGetWebPage("http://x").GetUserAgent(), "Terravane/1.6.2");
    EXPECT_EQ(CGetWebPage("http://x", "a", "b", "c").GetUserAgent(), "Terravane/1.6.2(a,b,c)");
    EXPECT_EQ(CGetWebPage("http://x", "", "b", "c").GetUserAgent(), "Terravane/1.6.2");
    EXPECT_EQ(CGetWebPage("http://x", "a", nullptr, nullptr).GetUserAgent(), "Terravane/1.6.2(a,,)");
    // Control characters cannot reach the header line; the agent stays within 255 characters.
    EXPECT_EQ(CGetWebPage("http://x", "a\r\nX-Evil: 1", "b", "c").GetUserAgent(), "Terravane/1.6.2(aX-Evil: 1,b,c)");
    const std::string strLong(400, 'l');
    // A 400-character identity is cut so that the whole agent is 255 characters long.
    EXPECT_EQ(CGetWebPage("http://x", strLong.c_str()).GetUserAgent().size(), 255u);
}

TEST(GetWebPage, SplitLinesKeepsCarriageReturns)
{
    struct {
        const char* pszText;
        CStringArray aLines;
    } const aCases[] = {
        {"x\ny\n", {"x", "y", ""}}, {"x\r\ny", {"x\r", "y"}}, {"", {}}, {"\n", {"", ""}}, {"one", {"one"}},
    };
    for (const auto& c : aCases) {
        CStringArray aLines{"old"};
        // SplitLines replaces the array's old contents and splits only at line feeds, so carriage
        // returns stay. A trailing line feed yields a final empty line, and an empty text gives no
        // lines.
        CGetWebPage::SplitLines(c.pszText, aLines);
        EXPECT_EQ(aLines, c.aLines) << c.pszText;
    }
}

TEST(GetWebPage, FetchesLinesAndReportsFailures)
{
    CLocalHttpServer server;
    server.AddRoute("/dgd.txt", SHttpReply::Text("# header\r\n2026 12 13  5\r\n"));
    server.AddRoute("/empty", SHttpReply::Text(""));
    server.AddRoute("/gone", SHttpReply::Text("<html>gone</html>", 410, "Gone"));
    server.AddRoute("/moved", SHttpReply::Redirect("/dgd.txt", 301));

    CGetWebPage page(server.Url("/dgd.txt"), "id", "v", "x");
    ASSERT_TRUE(page.GetPage()) << page.m_strError;
    EXPECT_EQ(page.m_aLines, (CStringArray{"# header\r", "2026 12 13  5\r", ""}));
    EXPECT_EQ(page.m_strText, "# header\r\n2026 12 13  5\r\n");
    EXPECT_TRUE(page.m_strError.empty());
    const auto aSeen = server.GetRequests();
    ASSERT_EQ(aSeen.size(), 1u);
    // The server records each request, so the test can check the headers the fetcher sent.
    EXPECT_EQ(aSeen[0].Header("User-Agent"), "Terravane/1.6.2(id,v,x)");
    EXPECT_EQ(aSeen[0].Header("Accept"), "*/*");
    EXPECT_EQ(aSeen[0].Header("Cache-Control"), "no-cache");

    CGetWebPage moved(server.Url("/moved"));
    EXPECT_TRUE(moved.GetPage());
    // The redirect is followed to the text route, giving the same three lines.
    EXPECT_EQ(moved.m_aLines.size(), 3u);

    CGetWebPage empty(server.Url("/empty"));
    EXPECT_TRUE(empty.GetPage());
    EXPECT_TRUE(empty.m_aLines.empty());
    // An empty body counts as success unless m_bBodyRequired is set, in which case GetPage fails
    // with an error text.
    empty.m_bBodyRequired = true;
    EXPECT_FALSE(empty.GetPage());
    EXPECT_FALSE(empty.m_strError.empty());

    CGetWebPage gone(server.Url("/gone"));
    // A 410 status fails the fetch, keeps the status, drops the body and puts the code in the
    // error text.
    EXPECT_FALSE(gone.GetPage());
    EXPECT_EQ(gone.m_nStatus, 410);
    EXPECT_TRUE(gone.m_strText.empty());
    EXPECT_TRUE(gone.m_aLines.empty());
    EXPECT_NE(gone.m_strError.find("410"), std::string::npos);

    server.AddRoute("/long", SHttpReply::Text(std::string(5000, 'z')));
    CGetWebPage quick(server.Url("/long"));
    // With the argument 1, only 1023 characters of the 5000-character body are kept.
    EXPECT_TRUE(quick.GetPage(1));
    EXPECT_EQ(quick.m_strText.size(), 1023u);
}

TEST(GetWebPage, TheProgramsClosingFlagStopsTheRead)
{
    CLocalHttpServer server;
    SHttpReply stalled = SHttpReply::Text("abc\ndef");
    // The server sends four bytes and then stops, leaving the read waiting.
    stalled.nStallAfterBytes = 4;
    server.AddRoute("/stall", stalled);
    CGetWebPage page(server.Url("/stall"));
    // Only the closing flag ends the read: the stall time-outs are far off.
    page.m_nStallTimeoutMs = 300000;
    page.m_nLowSpeedTimeS = 0;
    auto result = std::async(std::launch::async, [&] { return page.GetPage(); });
    const bool bRequested = tvtest::WaitUntil([&server] { return !server.GetRequests().empty(); });
    // The flag is set after waiting for the server to see the request, so the read has already
    // begun.
    GetClosingFlag() = true;
    // The wait finds a hang only.
    const bool bFinished = result.wait_for(tvtest::kMustCome) == std::future_status::ready;
    const bool bOk = bFinished && result.get();
    // The flag is cleared before any assertion, because a failing ASSERT returns at once and a
    // flag left true would stop reads in later tests.
    GetClosingFlag() = false;
    EXPECT_TRUE(bRequested) << "the read was stopped before it began";
    ASSERT_TRUE(bFinished);
    EXPECT_FALSE(bOk);
    EXPECT_NE(page.m_strError.find("closing"), std::string::npos) << page.m_strError;
}
