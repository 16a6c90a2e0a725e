/*
 * Tests the in-memory application log: line formatting with a time and millisecond stamp, limits
 * on line count and total bytes, file output, and concurrent appends. It also covers the global
 * instance with its trace sink, and a disk file that receives lines as they arrive and rotates
 * within the byte limit. Each TEST_F works on its own CAppLog from the fixture, while the global
 * tests share CAppLog::Get().
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core/AppLog.h"
#include "core/AtomicFile.h"
#include "support/TestSupport.h"

namespace {

class AppLogTest : public ::testing::Test {
protected:
    // Google Test constructs the fixture anew for each test, so limits and lines never carry over
    // between tests.
    CAppLog m_log;
};

} // namespace

TEST_F(AppLogTest, LineFormat)
{
    std::tm tm{};
    tm.tm_hour = 12;
    tm.tm_min = 0;
    tm.tm_sec = 0;
    // The millisecond field is zero-padded to three digits, so 7 becomes 007.
    EXPECT_EQ(CAppLog::FormatLine(tm, 7, "-"), "Terravane, 12:00:00.007: -");
    tm.tm_hour = 14;
    tm.tm_min = 5;
    tm.tm_sec = 9;
    EXPECT_EQ(CAppLog::FormatLine(tm, 47, "Started"), "Terravane, 14:05:09.047: Started");
    EXPECT_EQ(CAppLog::FormatLine(tm, 999, ""), "Terravane, 14:05:09.999: ");

    m_log.Add("-");
    const auto aLines = m_log.GetLines();
    ASSERT_EQ(aLines.size(), 1u);
    EXPECT_TRUE(std::regex_match(aLines[0], std::regex(R"(Terravane, \d\d:\d\d:\d\d\.\d\d\d: -)"))) << aLines[0];
}

TEST_F(AppLogTest, FormattedTextWithPercentSignsIsKeptLiterally)
{
    // Outside text arrives as a %s argument and is never read as a format.
    const std::string strPayload = "%s%n%x 100% {\"a\":1}";
    // Only the literal format is expanded; the payload's %s, %n and lone % must appear unchanged.
    m_log.Add(Format("MQTT: %s", strPayload.c_str()));
    const auto aLines = m_log.GetLines();
    ASSERT_EQ(aLines.size(), 1u);
    EXPECT_NE(aLines[0].find(": MQTT: " + strPayload), std::string::npos);
}

TEST_F(AppLogTest, KeepsTheNewestLinesWithinItsLimits)
{
    m_log.SetLimits(5, 1u << 20);
    for (int i = 0; i < 12; ++i)
        m_log.Add("line " + std::to_string(i));
    auto aLines = m_log.GetLines();
    ASSERT_EQ(aLines.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_NE(aLines[i].find(": line " + std::to_string(i + 7)), std::string::npos) << aLines[i];
    EXPECT_EQ(m_log.GetDropped(), 7u);

    // The byte limit holds too: a flood of long lines never exceeds it.
    m_log.Clear();
    // Each stored line is about 1028 bytes with its stamp: nine fit in 10000 bytes and ten do not,
    // so at most nine of the newest lines remain.
    m_log.SetLimits(100000, 10000);
    for (int i = 0; i < 200; ++i)
        m_log.Add(std::string(1000, 'x') + std::to_string(i));
    aLines = m_log.GetLines();
    std::size_t nBytes = 0;
    for (const auto& s : aLines)
        nBytes += s.size();
    EXPECT_LE(nBytes, 10000u);
    ASSERT_FALSE(aLines.empty());
    EXPECT_NE(aLines.back().find("x199"), std::string::npos);

    // One huge line is cut, never kept whole.
    m_log.Clear();
    m_log.SetLimits(10, 1u << 20);
    // A line longer than kMaxLineBytes is cut and ends with "...".
    m_log.Add(std::string(100000, 'y'));
    aLines = m_log.GetLines();
    ASSERT_EQ(aLines.size(), 1u);
    EXPECT_LE(aLines[0].size(), CAppLog::kMaxLineBytes);
    EXPECT_EQ(aLines[0].substr(aLines[0].size() - 3), "...");
}

TEST_F(AppLogTest, WritesTheLogFile)
{
    m_log.Add("first");
    m_log.Add("zweite Zeile \xC3\xA4");
    const auto file = tvtest::MakeTempDir("log") / "Terravane Logfile.txt";
    std::string strError;
    ASSERT_TRUE(m_log.WriteToFile(file, &strError)) << strError;
    std::string data;
    ASSERT_TRUE(ReadFileBytes(file, data));
    const auto aLines = m_log.GetLines();
    // The file holds each stored line with a CRLF ending, and the UTF-8 bytes pass through
    // unchanged.
    EXPECT_EQ(data, aLines[0] + "\r\n" + aLines[1] + "\r\n");
    // A parent folder that does not exist makes the write fail and fills the error text.
    EXPECT_FALSE(m_log.WriteToFile(file.parent_path() / "missing" / "x.txt", &strError));
    EXPECT_FALSE(strError.empty());
}

TEST_F(AppLogTest, ManyThreadsAppendWithoutLosingLines)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this, t] {
            for (int i = 0; i < 500; ++i)
                m_log.Add(Format("thread %d line %d", t, i));
        });
    for (auto& th : threads)
        th.join();
    // 4 threads × 500 lines = 2000, with none lost.
    EXPECT_EQ(m_log.GetCount(), 2000u);
}

TEST(AppLogGlobal, AppLogAndReportError)
{
    std::vector<std::string> aTrace;
    // The sink is a lambda capturing a local vector, so it is reset to nullptr before the checks;
    // otherwise the global log would keep a reference to a dead vector.
    CAppLog::Get().SetTraceSink([&](const std::string& s) { aTrace.push_back(s); });
    const std::size_t nBefore = CAppLog::Get().GetCount();
    AppLog("%s = %d", "value", 42);
    ReportError("port %s failed", "/dev/ttyUSB0");
    CAppLog::Get().SetTraceSink(nullptr);
    const auto aLines = CAppLog::Get().GetLines();
    // AppLog adds one line, while ReportError reaches only the trace sink, with its own prefix and
    // no time stamp.
    ASSERT_EQ(aLines.size(), nBefore + 1);
    EXPECT_NE(aLines.back().find(": value = 42"), std::string::npos);
    ASSERT_EQ(aTrace.size(), 1u);
    EXPECT_EQ(aTrace[0], "Terravane: port /dev/ttyUSB0 failed");
}

TEST(FormatTest, LongTexts)
{
    const std::string strLong(5000, 'z');
    // A 5000-character argument must come back whole.
    EXPECT_EQ(Format("<%s>", strLong.c_str()), "<" + strLong + ">");
    EXPECT_EQ(Format("%03d-%s", 7, "Station"), "007-Station");
}

// Lines reach the disk as they arrive (a crash loses none of them), the file
// stays within the log's byte limit, and the previous run's file is kept.
TEST_F(AppLogTest, LinesReachTheDiskAsTheyArrive)
{
    const std::filesystem::path dir = tvtest::MakeTempDir("disklog");
    const std::filesystem::path file = dir / "Terravane.log";
    ASSERT_TRUE(WriteFileAtomic(file, "the run before\n"));
    m_log.Add("kept in memory before the file");
    std::string strError;
    // Starting the disk file moves the existing file to ".1" and writes the lines already held in
    // memory; the new file has mode 0600.
    ASSERT_TRUE(m_log.StartDiskFile(file, &strError)) << strError;
    m_log.Add("first");
    std::string data;
    // Here lines end in a bare newline, unlike WriteToFile's CRLF.
    ASSERT_TRUE(ReadFileBytes(file, data)); // read while the log is open
    EXPECT_NE(data.find("kept in memory before the file\n"), std::string::npos) << data;
    EXPECT_NE(data.find(": first\n"), std::string::npos) << data;
    ASSERT_TRUE(ReadFileBytes(dir / "Terravane.log.1", data));
    EXPECT_EQ(data, "the run before\n");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Bounded: past the limit the file moves to ".1" and a new one starts.
    m_log.SetLimits(1000, 4096);
    for (int i = 0; i < 200; ++i)
        m_log.Add("a line of some length to fill the file " + std::to_string(i));
    EXPECT_LE(std::filesystem::file_size(file), 4096u);
    EXPECT_LE(std::filesystem::file_size(dir / "Terravane.log.1"), 4096u);
    ASSERT_TRUE(ReadFileBytes(file, data));
    EXPECT_NE(data.find("fill the file 199\n"), std::string::npos);
    m_log.StopDiskFile();
    // After StopDiskFile, new lines stay in memory only.
    m_log.Add("after the stop");
    ASSERT_TRUE(ReadFileBytes(file, data));
    EXPECT_EQ(data.find("after the stop"), std::string::npos);
}
