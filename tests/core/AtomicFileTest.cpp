#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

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
} // namespace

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

// Data made piece by piece lands in order; a maker that fails leaves the
// old file as it was, no temporary file, and a text naming the file.
TEST(AtomicFile, PiecesWrittenInOrderOrNotAtAll)
{
    const fs::path dir = tvtest::MakeTempDir("atomic");
    const fs::path file = dir / "frame.png";
    std::string strError;
    const std::string strBig(3 << 20, '\x5C');
    ASSERT_TRUE(WriteFileAtomic(
        file, [&](const FileWriteFn& fnWrite) { return fnWrite("head ") && fnWrite(strBig) && fnWrite(" tail"); },
        &strError))
        << strError;
    EXPECT_EQ(Slurp(file), "head " + strBig + " tail");
    EXPECT_FALSE(WriteFileAtomic(
        file, [](const FileWriteFn& fnWrite) { return fnWrite("half of it") && false; }, &strError));
    EXPECT_NE(strError.find("frame.png"), std::string::npos) << strError;
    EXPECT_EQ(Slurp(file), "head " + strBig + " tail");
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
    TakeFileNotices();
    fs::path kept;
    EXPECT_TRUE(KeepBadFile(file, &kept));
    EXPECT_FALSE(fs::exists(file));
    // An older copy is never overwritten: the next free name is taken.
    EXPECT_EQ(kept, dir / "Stations.xml.bad.1");
    EXPECT_EQ(Slurp(dir / "Stations.xml.bad"), "older");
    EXPECT_EQ(Slurp(dir / "Stations.xml.bad.1"), "<broken");
    const auto aLines = CAppLog::Get().GetLines();
    ASSERT_FALSE(aLines.empty());
    EXPECT_NE(aLines.back().find("Stations.xml.bad.1"), std::string::npos) << aLines.back();
    // The user hears of it once.
    const auto astrNotices = TakeFileNotices();
    ASSERT_EQ(astrNotices.size(), 1U);
    EXPECT_NE(astrNotices[0].find("it was kept as " + kept.string() + "; the defaults are in use"), std::string::npos)
        << astrNotices[0];
    EXPECT_TRUE(TakeFileNotices().empty());
    EXPECT_FALSE(KeepBadFile(dir / "nothing.xml"));
    // A folder, a pipe or a link round in a loop is never moved aside, but
    // the user hears of it.
    fs::create_directory(dir / "folder.xml");
    ASSERT_EQ(::mkfifo((dir / "pipe.xml").c_str(), 0600), 0);
    fs::create_symlink("loop.xml", dir / "loop.xml");
    for (const auto& [pszName, pszIs] :
         {std::pair{"folder.xml", "is not a file but a folder"}, std::pair{"pipe.xml", "is not a file but a pipe"},
          std::pair{"loop.xml", "is a link that leads round in a loop"}}) {
        EXPECT_FALSE(KeepBadFile(dir / pszName)) << pszName;
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / (std::string(pszName) + ".bad")))) << pszName;
        const auto astrTold = TakeFileNotices();
        ASSERT_EQ(astrTold.size(), 1U) << pszName;
        EXPECT_NE(
            astrTold[0].find((dir / pszName).string() + " " + pszIs + ", so it was not read; it is left as it is"),
            std::string::npos)
            << astrTold[0];
    }
    EXPECT_TRUE(fs::is_directory(dir / "folder.xml"));
    EXPECT_TRUE(fs::is_fifo(dir / "pipe.xml"));
    EXPECT_EQ(fs::read_symlink(dir / "loop.xml"), "loop.xml");
}

TEST(AtomicFile, KeepBadCopyLeavesTheFileAndTakesAFreeName)
{
    const fs::path dir = tvtest::MakeTempDir("badcopy");
    const fs::path file = dir / "Options.conf";
    ASSERT_TRUE(WriteFileAtomic(file, "partly damaged"));
    fs::path kept1, kept2;
    ASSERT_TRUE(KeepBadCopy(file, &kept1));
    ASSERT_TRUE(KeepBadCopy(file, &kept2));
    EXPECT_EQ(kept1, dir / "Options.conf.bad");
    EXPECT_EQ(kept2, dir / "Options.conf.bad.1");
    EXPECT_EQ(Slurp(file), "partly damaged");
    EXPECT_EQ(Slurp(kept2), "partly damaged");
    EXPECT_EQ(TakeFileNotices().size(), 2U);
}

// A file the user keeps elsewhere behind a link stays a link, and the data
// reaches its target.
TEST(AtomicFile, WritesThroughASymbolicLink)
{
    const fs::path dir = tvtest::MakeTempDir("link");
    fs::create_directory(dir / "elsewhere");
    const fs::path target = dir / "elsewhere" / "Layout_0.xml";
    ASSERT_TRUE(WriteFileAtomic(target, "old"));
    fs::create_symlink(target, dir / "Layout_0.xml");
    ASSERT_TRUE(WriteFileAtomic(dir / "Layout_0.xml", "new"));
    EXPECT_TRUE(fs::is_symlink(dir / "Layout_0.xml"));
    EXPECT_EQ(Slurp(target), "new");
}

// Only regular files are read and replaced. A link to a regular file
// elsewhere is followed both ways; a device, a pipe or a folder, at the end
// of a link or in place, is refused at once (a pipe with no writer holds no
// reader) and left as it is: a save never puts a file in its place. A link
// that leads to no file yet reads as a missing file and has its target made
// by the save (its own folder read for a relative link, a chain followed to
// its end), where the target's folder exists; links round in a loop are
// neither read nor written. A link is never replaced.
TEST(AtomicFile, OnlyRegularFilesAreReadAndReplaced)
{
    const fs::path dir = tvtest::MakeTempDir("nonfile");
    const fs::path elsewhere = dir / "elsewhere";
    fs::create_directory(elsewhere);
    const bool bDevice = tvtest::MakeNullDevice(elsewhere / "null");
    ASSERT_EQ(::mkfifo((elsewhere / "pipe").c_str(), 0600), 0);
    fs::create_directory(elsewhere / "folder");
    ASSERT_TRUE(WriteFileAtomic(elsewhere / "Layout_0.xml", "old"));
    ASSERT_EQ(::mkfifo((dir / "Pipe.xml").c_str(), 0600), 0);
    // The links a case's link leads through.
    fs::create_symlink("Chained.xml", elsewhere / "Hop.xml");
    fs::create_symlink("LoopB.xml", dir / "LoopA.xml");
    fs::create_symlink("LoopA.xml", dir / "LoopB.xml");
    // In the texts expected, @ stands for the case's path and # for its
    // target.
    constexpr const char* kLoop = "Too many levels of symbolic links";
    struct {
        const char* pszName;
        fs::path path;
        fs::path linkTo;     // what the link at path holds (empty: no link, path is the node)
        fs::path target;     // what the path leads to
        const char* pszRead; // in the read's text (null: the read gives "old", or nothing is there yet)
        const char* pszSave; // in the save's text (null: "new" is written at the target)
    } const cases[] = {
        {"a link to a device", dir / "Device.xml", elsewhere / "null", elsewhere / "null",
         "\"@\" is not a file but a device", "Cannot write \"@\": it is not a file but a device"},
        {"a link to a pipe", dir / "LinkedPipe.xml", elsewhere / "pipe", elsewhere / "pipe",
         "\"@\" is not a file but a pipe", "Cannot write \"@\": it is not a file but a pipe"},
        {"a link to a folder", dir / "Folder.xml", elsewhere / "folder", elsewhere / "folder",
         "\"@\" is not a file but a folder", "Cannot write \"@\": it is not a file but a folder"},
        {"a link to a regular file elsewhere", dir / "Layout_0.xml", elsewhere / "Layout_0.xml",
         elsewhere / "Layout_0.xml", nullptr, nullptr},
        {"a pipe in place", dir / "Pipe.xml", fs::path(), dir / "Pipe.xml", "\"@\" is not a file but a pipe",
         "Cannot write \"@\": it is not a file but a pipe"},
        {"a link to no file yet", dir / "Dangling.xml", elsewhere / "Dangling.xml", elsewhere / "Dangling.xml",
         "Cannot open \"@\": No such file or directory", nullptr},
        {"a relative link to no file yet", dir / "Relative.xml", "elsewhere/Relative.xml", elsewhere / "Relative.xml",
         "Cannot open \"@\": No such file or directory", nullptr},
        {"a chain of links to no file yet", dir / "Chain.xml", "elsewhere/Hop.xml", elsewhere / "Chained.xml",
         "Cannot open \"@\": No such file or directory", nullptr},
        {"a link into a missing folder", dir / "NoFolder.xml", elsewhere / "none" / "NoFolder.xml",
         elsewhere / "none" / "NoFolder.xml", "Cannot open \"@\": No such file or directory",
         "Cannot create a temporary file for \"#\" (where the link \"@\" leads): No such file or directory"},
        {"a link to itself", dir / "Self.xml", "Self.xml", dir / "Self.xml", kLoop, kLoop},
        {"links round in a loop", dir / "Loop.xml", "LoopA.xml", dir / "Loop.xml", kLoop, kLoop},
    };
    auto text = [](std::string str, const fs::path& path, const fs::path& target) {
        for (std::size_t n; (n = str.find('@')) != std::string::npos;)
            str.replace(n, 1, path.string());
        for (std::size_t n; (n = str.find('#')) != std::string::npos;)
            str.replace(n, 1, target.string());
        return str;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        if (c.target == elsewhere / "null" && !bDevice) continue;
        if (!c.linkTo.empty()) fs::create_symlink(c.linkTo, c.path);
        const auto nodeBefore = tvtest::NodeAt(c.target);

        std::string data;
        std::string strError;
        bool bRead = false;
        EXPECT_TRUE(tvtest::EndsWithoutWaitingOn(c.target, [&] { bRead = ReadFileBytes(c.path, data, &strError); }))
            << "the read waited";
        if (c.pszRead) {
            EXPECT_FALSE(bRead);
            EXPECT_NE(strError.find(text(c.pszRead, c.path, c.target)), std::string::npos) << strError;
        } else {
            EXPECT_TRUE(bRead) << strError;
            EXPECT_EQ(data, "old");
        }

        strError.clear();
        const bool bSaved = WriteFileAtomic(c.path, "new", &strError);
        if (c.pszSave) {
            EXPECT_FALSE(bSaved);
            EXPECT_NE(strError.find(text(c.pszSave, c.path, c.target)), std::string::npos) << strError;
            EXPECT_EQ(tvtest::NodeAt(c.target), nodeBefore) << "the save replaced it";
        } else {
            EXPECT_TRUE(bSaved) << strError;
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(c.target)));
            EXPECT_EQ(Slurp(c.target), "new");
            EXPECT_EQ(Slurp(c.path), "new");
        }
        // A link stays the same link.
        if (!c.linkTo.empty()) {
            EXPECT_TRUE(fs::is_symlink(c.path));
            std::error_code ec;
            EXPECT_EQ(fs::read_symlink(c.path, ec), c.linkTo) << ec.message();
        }
    }
    // No folder is made for a link into a missing one, and no temporary file
    // is left beside any.
    EXPECT_FALSE(fs::exists(elsewhere / "none"));
    EXPECT_TRUE(fs::is_symlink(elsewhere / "Hop.xml"));
    for (const fs::path& folder : {dir, elsewhere})
        for (const auto& entry : fs::directory_iterator(folder))
            EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
}

TEST(AtomicFile, StaleTemporaryFilesGoAtStart)
{
    const fs::path dir = tvtest::MakeTempDir("stale");
    const fs::path stale = dir / ".Layout_0.xml.tmp-AbC123";
    const fs::path fresh = dir / ".Stations.xml.tmp-XyZ789";
    ASSERT_TRUE(WriteFileAtomic(stale, "left by a crash"));
    ASSERT_TRUE(WriteFileAtomic(fresh, "being written"));
    ASSERT_TRUE(WriteFileAtomic(dir / "Layout_0.xml", "kept"));
    ASSERT_TRUE(WriteFileAtomic(dir / ".hidden.tmp-short", "kept"));
    fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::minutes(5));
    EXPECT_EQ(RemoveStaleTemporaryFiles(dir), 1);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_TRUE(fs::exists(dir / "Layout_0.xml"));
    EXPECT_TRUE(fs::exists(dir / ".hidden.tmp-short"));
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

// A mapped file shows the file's bytes (an empty file nothing), keeps them
// when moved, and refuses a missing file, a folder and a file over the limit
// with a text that names it.
TEST(AtomicFile, MappedFileViewsTheBytesOrSaysWhyNot)
{
    const fs::path dir = tvtest::MakeTempDir("mapped");
    const std::string strBytes = std::string("a\0b", 3) + std::string(70000, '\x5A');
    ASSERT_TRUE(WriteFileAtomic(dir / "a.bin", strBytes));
    ASSERT_TRUE(WriteFileAtomic(dir / "empty.bin", ""));
    std::string strError;
    CMappedFile file;
    ASSERT_TRUE(file.Open(dir / "a.bin", &strError)) << strError;
    EXPECT_EQ(file.View(), strBytes);
    CMappedFile moved = std::move(file);
    EXPECT_TRUE(file.View().empty());
    EXPECT_EQ(moved.View(), strBytes);
    ASSERT_TRUE(moved.Open(dir / "empty.bin", &strError)) << strError;
    EXPECT_TRUE(moved.View().empty());

    struct Case {
        fs::path path;
        std::size_t nMax;
        const char* pszSays;
    } cases[] = {
        {dir / "none.bin", 1 << 20, "none.bin"},
        {dir, 1 << 20, "is not a file"},
        {dir / "a.bin", 1000, "larger than 1000 bytes"},
    };
    for (const Case& c : cases) {
        strError.clear();
        CMappedFile refused;
        EXPECT_FALSE(refused.Open(c.path, &strError, c.nMax)) << c.path;
        EXPECT_NE(strError.find(c.pszSays), std::string::npos) << strError;
        EXPECT_TRUE(refused.View().empty());
    }
}
