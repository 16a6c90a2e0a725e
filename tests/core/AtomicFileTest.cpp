#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "core/AppLog.h"
#include "core/AtomicFile.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {
std::string Slurp(const fs::path& path)
{
    std::string data;
    EXPECT_TRUE(ReadFileBytes(path, data));
    return data;
}
}  // namespace

TEST(AtomicFile, WritesReplacesAndLeavesNoTemporaryFiles)
{
    const fs::path dir = tvtest::MakeTempDir("atomic");
    const fs::path file = dir / "Layout_1.xml";
    std::string strError;
    ASSERT_TRUE(WriteFileAtomic(file, "first", &strError)) << strError;
    EXPECT_EQ(Slurp(file), "first");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    const std::string strBig(1 << 20, '\xAB');
    ASSERT_TRUE(WriteFileAtomic(file, strBig, &strError)) << strError;
    EXPECT_EQ(Slurp(file), strBig);
    // The replaced file keeps its permissions.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(WriteFileAtomic(file, "", &strError));
    EXPECT_EQ(Slurp(file), "");
    int nFiles = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir))
        ++nFiles;
    EXPECT_EQ(nFiles, 1);
}

TEST(AtomicFile, FailureKeepsTheOldFileAndSaysWhy)
{
    const fs::path dir = tvtest::MakeTempDir("atomic");
    std::string strError;
    EXPECT_FALSE(WriteFileAtomic(dir / "missing" / "x.txt", "data", &strError));
    EXPECT_NE(strError.find("missing/x.txt"), std::string::npos) << strError;

    // A target that is a folder cannot be replaced: the folder stays.
    fs::create_directories(dir / "folder" / "inner");
    EXPECT_FALSE(WriteFileAtomic(dir / "folder", "data", &strError));
    EXPECT_TRUE(fs::is_directory(dir / "folder" / "inner"));
    int nFiles = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir))
        ++nFiles;
    EXPECT_EQ(nFiles, 1) << "temporary file left behind";
}

TEST(AtomicFile, KeepBadFileRenamesAndLogs)
{
    const fs::path dir = tvtest::MakeTempDir("bad");
    const fs::path file = dir / "Stations.xml";
    ASSERT_TRUE(WriteFileAtomic(file, "<broken"));
    ASSERT_TRUE(WriteFileAtomic(dir / "Stations.xml.bad", "older"));
    EXPECT_TRUE(KeepBadFile(file));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(Slurp(dir / "Stations.xml.bad"), "<broken");
    const auto aLines = CAppLog::Get().GetLines();
    ASSERT_FALSE(aLines.empty());
    EXPECT_NE(aLines.back().find("Stations.xml.bad"), std::string::npos) << aLines.back();
    EXPECT_FALSE(KeepBadFile(dir / "nothing.xml"));
    fs::create_directory(dir / "folder.xml");
    EXPECT_FALSE(KeepBadFile(dir / "folder.xml"));
    EXPECT_TRUE(fs::is_directory(dir / "folder.xml"));
    EXPECT_FALSE(fs::exists(dir / "folder.xml.bad"));
}

TEST(AtomicFile, ReadFileBytesLimits)
{
    const fs::path dir = tvtest::MakeTempDir("read");
    ASSERT_TRUE(WriteFileAtomic(dir / "a.bin", std::string("a\0b", 3)));
    std::string data;
    std::string strError;
    ASSERT_TRUE(ReadFileBytes(dir / "a.bin", data, &strError));
    EXPECT_EQ(data, std::string("a\0b", 3));
    EXPECT_FALSE(ReadFileBytes(dir / "a.bin", data, &strError, 2));
    EXPECT_FALSE(ReadFileBytes(dir / "none.bin", data, &strError));
    EXPECT_FALSE(strError.empty());
}
