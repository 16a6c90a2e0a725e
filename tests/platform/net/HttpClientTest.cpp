/*
 * Exercises HttpGet against a local test server: bodies and request headers, error statuses,
 * redirect limits and allowed schemes, stall and total time-outs, the abort flag, body size
 * limits, and an absent server. Each test registers routes on the fixture's server, builds a
 * request with Request, calls HttpGet and checks the response fields, and often also the requests
 * the server recorded. Request sets every limit to the shared must-come wait, so only the limit a
 * test lowers can end a transfer early.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "platform/net/HttpClient.h"
#include "support/LocalHttpServer.h"
#include "support/Waits.h"

using tvtest::CLocalHttpServer;
using tvtest::SHttpReply;

namespace {

// Google Test builds a new fixture, and so a new server, for each test, so routes added in one
// test are not seen by another.
class HttpClientTest : public ::testing::Test {
protected:
    // Returns a GET request for a path on this test's server; callers change only the fields under
    // test.
    SHttpRequest Request(const std::string& strPath) const
    {
        SHttpRequest req;
        req.strUrl = m_server.Url(strPath);
        req.strUserAgent = "Test/1.0";
        // The local server's answer must come: every limit of the transfer
        // is the shared one (a test of a limit sets its own).
        req.nConnectTimeoutMs = tvtest::kMustComeMs;
        req.nStallTimeoutMs = tvtest::kMustComeMs;
        req.nLowSpeedTimeS = static_cast<long>(tvtest::kMustCome.count());
        req.nTotalTimeoutMs = tvtest::kMustComeMs;
        return req;
    }
    CLocalHttpServer m_server;
};

} // namespace

TEST_F(HttpClientTest, NormalBodyAndRequestHeaders)
{
    m_server.AddRoute("/wwv.txt", SHttpReply::Text(":Product: wwv.txt\r\nline 2\n"));
    SHttpRequest req = Request("/wwv.txt?x=1");
    // Each entry is a whole header line, "Name: value", which the server reports back by name
    // below.
    req.aHeaders = {"Accept: */*"};
    const SHttpResponse resp = HttpGet(req);
    ASSERT_TRUE(resp.bOk) << resp.strError;
    EXPECT_EQ(resp.nStatus, 200);
    EXPECT_EQ(resp.strBody, ":Product: wwv.txt\r\nline 2\n");
    EXPECT_TRUE(resp.strError.empty());
    EXPECT_EQ(resp.strContentType, "text/plain; charset=utf-8");
    // Exactly one recorded request shows the body came from a single fetch, with no retry.
    const auto aSeen = m_server.GetRequests();
    ASSERT_EQ(aSeen.size(), 1u);
    EXPECT_EQ(aSeen[0].strMethod, "GET");
    EXPECT_EQ(aSeen[0].strTarget, "/wwv.txt?x=1");
    EXPECT_EQ(aSeen[0].Header("User-Agent"), "Test/1.0");
    EXPECT_EQ(aSeen[0].Header("Accept"), "*/*");
}

TEST_F(HttpClientTest, ErrorStatusesAreFailures)
{
    m_server.AddRoute("/500", SHttpReply::Text("oops", 500, "Internal Server Error"));
    m_server.AddRoute("/403", SHttpReply::Text("", 403, "Forbidden"));
    // "/missing" has no route, and the test expects the server to answer it with 404.
    for (const auto& [strPath, nStatus] :
         {std::pair{"/missing", 404}, std::pair{"/500", 500}, std::pair{"/403", 403}}) {
        const SHttpResponse resp = HttpGet(Request(strPath));
        EXPECT_FALSE(resp.bOk) << strPath;
        EXPECT_EQ(resp.nStatus, nStatus);
        // The error text must name the status number.
        EXPECT_NE(resp.strError.find(std::to_string(nStatus)), std::string::npos) << resp.strError;
    }
}

TEST_F(HttpClientTest, RedirectsAreFollowedOnlyToHttpAndOnlyFiveTimes)
{
    m_server.AddRoute("/old", SHttpReply::Redirect("/new"));
    m_server.AddRoute("/new", SHttpReply::Text("moved here"));
    SHttpResponse resp = HttpGet(Request("/old"));
    ASSERT_TRUE(resp.bOk) << resp.strError;
    EXPECT_EQ(resp.strBody, "moved here");
    EXPECT_EQ(resp.strEffectiveUrl, m_server.Url("/new"));

    // Builds the chain hop0 to hop6: hop0 through hop5 each redirect to the next and hop6 answers
    // with text.
    for (int i = 0; i < 6; ++i)
        m_server.AddRoute("/hop" + std::to_string(i), SHttpReply::Redirect("/hop" + std::to_string(i + 1)));
    m_server.AddRoute("/hop6", SHttpReply::Text("too far"));
    m_server.AddRoute("/hop1x", SHttpReply::Redirect("/hop2"));
    // hop1x, hop2, hop3, hop4, hop5, hop6 is five redirections; starting at hop0 adds a sixth.
    resp = HttpGet(Request("/hop1x")); // 5 redirections: fine
    EXPECT_TRUE(resp.bOk) << resp.strError;
    resp = HttpGet(Request("/hop0")); // 6: refused
    EXPECT_FALSE(resp.bOk);
    EXPECT_FALSE(resp.strError.empty());

    m_server.AddRoute("/to-file", SHttpReply::Redirect("file:///etc/passwd"));
    m_server.AddRoute("/to-ftp", SHttpReply::Redirect("ftp://127.0.0.1/x"));
    for (const char* psz : {"/to-file", "/to-ftp"}) {
        resp = HttpGet(Request(psz));
        EXPECT_FALSE(resp.bOk) << psz;
        // The body must hold nothing from the local file, not only report a failure.
        EXPECT_EQ(resp.strBody.find("root:"), std::string::npos);
    }
    SHttpRequest req = Request("/");
    // A file URL given directly is refused as well, not only one reached through a redirect.
    req.strUrl = "file:///etc/passwd";
    resp = HttpGet(req);
    EXPECT_FALSE(resp.bOk);
    EXPECT_TRUE(resp.strBody.empty());
}

// A download that starts encrypted is never redirected to plain http.
TEST(HttpClient, RedirectsFromHttpsStayHttps)
{
    // The scheme match ignores case, and "https:/" with a single slash is not treated as https, so
    // it gets the wider list.
    EXPECT_STREQ(AllowedRedirectProtocols("https://services.swpc.noaa.gov/x"), "https");
    EXPECT_STREQ(AllowedRedirectProtocols("HTTPS://example.org/"), "https");
    EXPECT_STREQ(AllowedRedirectProtocols("http://example.org/"), "http,https");
    EXPECT_STREQ(AllowedRedirectProtocols("https:/"), "http,https");
}

TEST_F(HttpClientTest, StalledAndSlowBodiesEndWithinTheirTimeOuts)
{
    SHttpReply stalled = SHttpReply::Text("first part|second part");
    // The server sends the ten bytes "first part" and then holds the connection open without
    // sending more.
    stalled.nStallAfterBytes = 10;
    m_server.AddRoute("/stall", stalled);
    SHttpRequest req = Request("/stall");
    req.nStallTimeoutMs = 300; // the time-out under test: it must fire, whenever it does
    SHttpResponse resp = HttpGet(req);
    EXPECT_FALSE(resp.bOk);
    EXPECT_NE(resp.strError.find("No data arrived"), std::string::npos) << resp.strError;

    // A slow drip never trips the stall time-out; the total time-out ends it.
    SHttpReply drip = SHttpReply::Text(std::string(1000, 'd'));
    drip.nDripDelayMs = 20;
    m_server.AddRoute("/drip", drip);
    req = Request("/drip");
    // At 20 ms for each of the 1000 bytes the body takes about 20 s, far beyond 400 ms; bytes keep
    // arriving, so the stall limit never fires.
    req.nTotalTimeoutMs = 400; // the time-out under test: the drip takes 20 s
    resp = HttpGet(req);
    EXPECT_FALSE(resp.bOk);
    // A time-out is reported as a failure but not as an abort, which is kept for the closing flag.
    EXPECT_FALSE(resp.bAborted);
    EXPECT_FALSE(resp.strError.empty());
}

TEST_F(HttpClientTest, ClosingFlagAbortsPromptly)
{
    SHttpReply stalled = SHttpReply::Text("never finished");
    stalled.nStallAfterBytes = 3;
    m_server.AddRoute("/stall", stalled);
    std::atomic<bool> bClosing{false};
    SHttpRequest req = Request("/stall");
    // Long limits and no low-speed check leave the flag as the only thing that can end the
    // transfer.
    req.nStallTimeoutMs = 300000;
    req.nTotalTimeoutMs = 300000;
    req.nLowSpeedTimeS = 0;
    req.pAbort = &bClosing;
    // HttpGet runs on another thread and reads req and bClosing by reference; both outlive
    // result.get below.
    auto result = std::async(std::launch::async, [&] { return HttpGet(req); });
    // Wait until the server holds the stalled connection.
    const bool bRequested = tvtest::WaitUntil([&] { return !m_server.GetRequests().empty(); });
    // The flag is set even when the wait failed, so a transfer that never reached the server
    // cannot keep the test waiting.
    bClosing = true;
    EXPECT_TRUE(bRequested) << "the transfer was stopped before it began";
    // The transfer would otherwise take five minutes: the flag ends it (the
    // wait finds a hang only).
    ASSERT_EQ(result.wait_for(tvtest::kMustCome), std::future_status::ready);
    const SHttpResponse resp = result.get();
    EXPECT_FALSE(resp.bOk);
    EXPECT_TRUE(resp.bAborted);
    EXPECT_EQ(resp.strError, "The download was stopped because the program is closing.");

    // Already set: nothing is fetched.
    const SHttpResponse again = HttpGet(req);
    EXPECT_TRUE(again.bAborted);
}

TEST_F(HttpClientTest, LyingAndOversizedBodiesAreFailures)
{
    SHttpReply shortBody = SHttpReply::Text("only ten b");
    // The header claims 100 bytes but only ten are sent, so the short body must fail.
    shortBody.nClaimedLength = 100;
    m_server.AddRoute("/short", shortBody);
    SHttpResponse resp = HttpGet(Request("/short"));
    EXPECT_FALSE(resp.bOk);
    EXPECT_FALSE(resp.strError.empty());

    m_server.AddRoute("/big", SHttpReply::Text(std::string(5000, 'b')));
    SHttpReply bigNoLength = SHttpReply::Text(std::string(5000, 'b'));
    // Without a Content-Length the size limit can only be found while reading, not from the
    // header.
    bigNoLength.bContentLength = false;
    m_server.AddRoute("/big-no-length", bigNoLength);
    for (const char* psz : {"/big", "/big-no-length"}) {
        SHttpRequest req = Request(psz);
        req.nMaxBodyBytes = 4096;
        resp = HttpGet(req);
        EXPECT_FALSE(resp.bOk) << psz;
        EXPECT_NE(resp.strError.find("larger than 4096"), std::string::npos) << resp.strError;
        // Whatever was read before the limit stopped it stays within 4096 bytes.
        EXPECT_LE(resp.strBody.size(), 4096u);
    }

    // Reading only the first part on purpose is not a failure.
    SHttpRequest req = Request("/big");
    // The stop point is below the size limit, so the read ends by choice: bOk stays true and
    // bTruncated is set.
    req.nStopAfterBytes = 1023;
    req.nMaxBodyBytes = 4096;
    resp = HttpGet(req);
    EXPECT_TRUE(resp.bOk) << resp.strError;
    EXPECT_TRUE(resp.bTruncated);
    EXPECT_EQ(resp.strBody.size(), 1023u);
}

TEST_F(HttpClientTest, NoServerIsAFailure)
{
    SHttpRequest req = Request("/x");
    // The URL was taken while the server ran, so after Stop it points at a port with no listener;
    // a status of 0 means no reply arrived.
    m_server.Stop();
    const SHttpResponse resp = HttpGet(req);
    EXPECT_FALSE(resp.bOk);
    EXPECT_EQ(resp.nStatus, 0);
    EXPECT_FALSE(resp.strError.empty());
}
