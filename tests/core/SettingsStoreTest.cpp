/*
 * Checks CMySettingsStore, which keeps typed named values in memory and saves them to a text file
 * of tab-separated lines holding a type tag, the name and the value. A store built with a delay
 * saves after that delay, and the tests rely on pending writes reaching the file by the time the
 * store is destroyed. With zero delay each write reaches the file before it returns, and its
 * result reports that save. Loading skips damaged or cut-off lines and keeps a copy of the file as
 * .bad, and a symbolic link stays a link. Values the program records for itself are saved like
 * user choices but are tracked apart by HasUnsavedUserChanges.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <thread>
#include <vector>

#include "core/AppLog.h"
#include "core/AtomicFile.h"
#include "core/SettingsStore.h"
#include "platform/settings/SettingsFile.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

TEST(SettingsStore, EveryTypeRoundTripsThroughTheFile)
{
    const fs::path file = tvtest::MakeTempDir("settings") / "Options.conf";
    const std::vector<std::uint8_t> blob = {0, 1, 2, 0xFF};
    {
        // The first store is destroyed at the closing brace, so everything written here is in the
        // file before the second store opens it.
        CMySettingsStore store(file);
        EXPECT_TRUE(store.Write("m_nLayout", 3));
        EXPECT_TRUE(store.Write("neg", -17));
        // 4000000000 does not fit an int, so this checks that the unsigned 32-bit type keeps its
        // full range.
        EXPECT_TRUE(store.Write("DXSpotsTotal", std::uint32_t(4000000000u)));
        EXPECT_TRUE(store.Write("m_dst.bValid", true));
        EXPECT_TRUE(store.Write("i64", std::int64_t(-1234567890123456789)));
        EXPECT_TRUE(store.Write("dbl", 51.477928));
        EXPECT_TRUE(store.Write("flt", 1.5f));
        // A newline and UTF-8 letters inside a string must come back unchanged from the line-based
        // file.
        EXPECT_TRUE(store.Write("CheckUpdatesText", "Neue Version\nverfügbar"));
        EXPECT_TRUE(store.Write("str", std::string("x")));
        EXPECT_TRUE(store.Write("blob", blob.data(), blob.size()));
        EXPECT_TRUE(store.Write("CStationDlg::Posn", CSettingsRect{10, 20, 310, 220}));
        // An index and a name form the name IndexedName gives: 7 with Station becomes 007-Station,
        // as HasValue shows below, while 1234 is wider than three characters and stays
        // 1234-Station.
        EXPECT_TRUE(store.Write(7, "Station", 99));
        EXPECT_TRUE(store.Write(1234, "Station", "four digits"));
    }
    CMySettingsStore store(file);
    int n = 0;
    EXPECT_TRUE(store.Read("m_nLayout", n));
    EXPECT_EQ(n, 3);
    EXPECT_TRUE(store.Read("neg", n));
    EXPECT_EQ(n, -17);
    std::uint32_t dw = 0;
    EXPECT_TRUE(store.Read("DXSpotsTotal", dw));
    EXPECT_EQ(dw, 4000000000u);
    bool b = false;
    EXPECT_TRUE(store.Read("m_dst.bValid", b));
    EXPECT_TRUE(b);
    std::int64_t n64 = 0;
    EXPECT_TRUE(store.Read("i64", n64));
    EXPECT_EQ(n64, -1234567890123456789);
    double d = 0;
    EXPECT_TRUE(store.Read("dbl", d));
    // Compared exactly, so the saved text must carry the double's full precision.
    EXPECT_EQ(d, 51.477928);
    float f = 0;
    EXPECT_TRUE(store.Read("flt", f));
    EXPECT_EQ(f, 1.5f);
    std::string s;
    EXPECT_TRUE(store.Read("CheckUpdatesText", s));
    EXPECT_EQ(s, "Neue Version\nverfügbar");
    std::vector<std::uint8_t> data;
    EXPECT_TRUE(store.Read("blob", data));
    EXPECT_EQ(data, blob);
    CSettingsRect rc;
    EXPECT_TRUE(store.Read("CStationDlg::Posn", rc));
    EXPECT_EQ(rc, (CSettingsRect{10, 20, 310, 220}));
    EXPECT_TRUE(store.Read(7, "Station", n));
    EXPECT_EQ(n, 99);
    EXPECT_TRUE(store.HasValue("007-Station"));
    EXPECT_TRUE(store.Read("1234-Station", s));
    EXPECT_EQ(s, "four digits");
    // The three-character padding counts the minus sign, so -5 becomes -05 and the name is -05-x.
    EXPECT_EQ(CMySettingsStore::IndexedName(-5, "x"), "-05-x");
}

TEST(SettingsStore, MissingWrongTypeAndNaNLeaveTheTarget)
{
    CMySettingsStore store(tvtest::MakeTempDir("settings") / "Options.conf");
    int n = 42;
    bool b = true;
    double d = 2.5;
    std::string s = "default";
    std::vector<std::uint8_t> data = {9};
    // For a missing name every Read returns false and leaves its target as it was, except the byte
    // vector, which comes back empty.
    EXPECT_FALSE(store.Read("missing", n));
    EXPECT_FALSE(store.Read("missing", b));
    EXPECT_FALSE(store.Read("missing", d));
    EXPECT_FALSE(store.Read("missing", s));
    EXPECT_FALSE(store.Read("missing", data));
    EXPECT_TRUE(data.empty());
    EXPECT_EQ(n, 42);
    EXPECT_TRUE(b);
    EXPECT_EQ(d, 2.5);
    EXPECT_EQ(s, "default");

    // Reads check the stored type: text does not read as an int, a 32-bit number does not read as
    // a 64-bit one, and a 4-byte float does not read as a double, and each refusal leaves the
    // target unchanged.
    store.Write("text", "abc");
    EXPECT_FALSE(store.Read("text", n));
    store.Write("four", std::int32_t(5));
    std::int64_t n64 = 77;
    EXPECT_FALSE(store.Read("four", n64)); // a number is not an 8-byte value
    store.Write("flt", 1.0f);
    EXPECT_FALSE(store.Read("flt", d)); // 4 bytes are not a double
    EXPECT_EQ(d, 2.5);

    // A stored NaN makes Read return true, yet NaN is not put into the target, so d keeps 2.5.
    store.Write("nan", std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(store.Read("nan", d));
    EXPECT_EQ(d, 2.5);
}

TEST(SettingsStore, ThreeThreadsWritingAtOnceThenReload)
{
    const fs::path file = tvtest::MakeTempDir("settings") / "Options.conf";
    {
        // A 1 ms delay lets writes from three threads pile up between saves; the reload sees every
        // thread's 300 indexed values only if what is still pending is saved when the store is
        // destroyed.
        CMySettingsStore store(file, std::chrono::milliseconds(1));
        std::vector<std::thread> threads;
        for (int t = 0; t < 3; ++t)
            threads.emplace_back([&store, t] {
                for (int i = 0; i < 300; ++i) {
                    store.Write("thread" + std::to_string(t), i);
                    store.Write(i, "T" + std::to_string(t), std::int64_t(i) * 1000 + t);
                }
            });
        for (auto& th : threads)
            th.join();
    }
    CMySettingsStore store(file);
    for (int t = 0; t < 3; ++t) {
        int n = -1;
        EXPECT_TRUE(store.Read("thread" + std::to_string(t), n));
        // Each thread's last write to its own name was 299, so that is the value that must be
        // kept.
        EXPECT_EQ(n, 299);
        for (int i = 0; i < 300; ++i) {
            std::int64_t n64 = -1;
            ASSERT_TRUE(store.Read(i, "T" + std::to_string(t), n64));
            EXPECT_EQ(n64, std::int64_t(i) * 1000 + t);
        }
    }
}

TEST(SettingsStore, WritesWithoutDelayReachTheFileAtOnce)
{
    const fs::path file = tvtest::MakeTempDir("settings") / "Options.conf";
    // With no delay, Write saves before returning, so the file can be read back at once.
    CMySettingsStore store(file, std::chrono::milliseconds(0));
    EXPECT_TRUE(store.Write("GUID", "{1234}"));
    std::string data;
    ASSERT_TRUE(ReadFileBytes(file, data));
    // A string value is stored as the line sz, tab, name, tab, text.
    EXPECT_NE(data.find("sz\tGUID\t{1234}"), std::string::npos);
    EXPECT_TRUE(store.DeleteValue("GUID"));
    EXPECT_FALSE(store.HasValue("GUID"));
    // Deleting a name that is already gone returns false.
    EXPECT_FALSE(store.DeleteValue("GUID"));
}

// A damaged line costs that value only; a copy of the file is kept.
TEST(SettingsStore, DamagedLinesAreSkippedAndTheRestKept)
{
    const fs::path dir = tvtest::MakeTempDir("settings");
    const fs::path file = dir / "Options.conf";
    // The file's second line is not a settings line; the lines around it, including the closing
    // comment line, are valid.
    ASSERT_TRUE(
        WriteFileAtomic(file, "dword\tm_nLayout\t3\nthis is not a settings line\nsz\tName\tx\n# end of settings\n"));
    {
        CMySettingsStore store(file, std::chrono::milliseconds(0));
        int n = 8;
        EXPECT_TRUE(store.Read("m_nLayout", n));
        EXPECT_EQ(n, 3);
        std::string str;
        EXPECT_TRUE(store.Read("Name", str));
        EXPECT_EQ(str, "x");
        // This write forces a save, so the reopened store below still holding Name shows that the
        // skipped line cost only itself.
        EXPECT_TRUE(store.Write("m_nLayout", 5));
    }
    std::string data;
    // The file as loaded, damaged line included, is kept beside it as Options.conf.bad.
    ASSERT_TRUE(ReadFileBytes(dir / "Options.conf.bad", data));
    EXPECT_NE(data.find("this is not a settings line"), std::string::npos);
    // The load writes a log line naming the file and the first damaged line, 2.
    const auto aLines = CAppLog::Get().GetLines();
    bool bLogged = false;
    for (const auto& s : aLines)
        bLogged |= s.find("Options.conf has damaged lines, skipped (line 2") != std::string::npos;
    EXPECT_TRUE(bLogged);
    CMySettingsStore again(file);
    int n = 0;
    EXPECT_TRUE(again.Read("m_nLayout", n));
    EXPECT_EQ(n, 5);
    std::string str;
    EXPECT_TRUE(again.Read("Name", str));
}

// A file cut at a line boundary has no closing line: what came before the
// cut is used, and the file as it was is kept.
TEST(SettingsStore, FileCutShortKeepsTheLinesBeforeTheCut)
{
    const fs::path dir = tvtest::MakeTempDir("settings");
    const fs::path file = dir / "Options.conf";
    CSettingsMap values;
    values["a"] = {ESettingType::Dword, 1, ""};
    values["b"] = {ESettingType::Dword, 2, ""};
    values["c"] = {ESettingType::Dword, 3, ""};
    // Serialize writes the three values and the ending IsComplete looks for; cutting just before
    // the line of c drops both, so the text is incomplete though every line left is whole.
    const std::string strFull = CSettingsFile::Serialize(values, "test");
    ASSERT_TRUE(CSettingsFile::IsComplete(strFull));
    const std::string strCut = strFull.substr(0, strFull.find("dword\tc"));
    ASSERT_FALSE(CSettingsFile::IsComplete(strCut));
    ASSERT_TRUE(WriteFileAtomic(file, strCut));
    CMySettingsStore store(file, std::chrono::milliseconds(0));
    int n = 0;
    EXPECT_TRUE(store.Read("a", n));
    EXPECT_TRUE(store.Read("b", n));
    EXPECT_EQ(n, 2);
    EXPECT_FALSE(store.Read("c", n));
    EXPECT_TRUE(fs::exists(dir / "Options.conf.bad"));
}

TEST(SettingsStore, UnwritableFileIsAFailureNotACrash)
{
    const fs::path dir = tvtest::MakeTempDir("settings");
    // The two folders in this path do not exist, so saving cannot succeed.
    CMySettingsStore store(dir / "no" / "folder" / "Options.conf", std::chrono::milliseconds(0));
    EXPECT_FALSE(store.Write("x", 1));
    int n = 0;
    EXPECT_TRUE(store.Read("x", n)); // the value stays in memory
    EXPECT_EQ(n, 1);
    // Flush also fails because the pending value still cannot be written.
    EXPECT_FALSE(store.Flush());
}

TEST(SettingsStore, TheProgramsStoreLivesInTheConfigFolder)
{
    // Get returns one shared store, at the same address on every call.
    CMySettingsStore& store = CMySettingsStore::Get();
    EXPECT_EQ(&store, &CMySettingsStore::Get());
    // Its file lies under XDG_CONFIG_HOME, which the test main points at a private folder, in
    // Terravane/Options.conf.
    EXPECT_EQ(store.GetFile(), fs::path(std::getenv("XDG_CONFIG_HOME")) / "Terravane" / "Options.conf");
    EXPECT_EQ(store.m_strKey, "Software\\Terravane\\Options");
    EXPECT_TRUE(store.Write("m_nLayout", 2));
    EXPECT_TRUE(store.Flush());
    EXPECT_TRUE(fs::exists(store.GetFile()));
}

// A settings file that is a symbolic link stays that link. One that leads to
// no file yet starts a fresh store, as a missing file does, and the first
// save makes its target (where that folder exists); links round in a loop
// are told at the start, never renamed, and every save fails with the
// reason the save observer hears (the failed-save notice).
TEST(SettingsStore, ALinkToNoFileOrRoundInALoopStaysALink)
{
    const fs::path dir = tvtest::MakeTempDir("settings");
    fs::create_directory(dir / "elsewhere");
    // LoopA and LoopB point at each other, so resolving either one never ends.
    fs::create_symlink("LoopB.conf", dir / "LoopA.conf");
    fs::create_symlink("LoopA.conf", dir / "LoopB.conf");
    // Each case gives the link's name, where it points, the file the save should create, the
    // notice expected on opening and the text the failed save's reason must contain.
    struct {
        const char* pszName;
        const char* pszFile;
        fs::path linkTo;
        const char* pszTarget;    // what the save writes (null: nothing)
        const char* pszNotice;    // at the start, after the file's name (null: none)
        std::string strSaveError; // in the failed save's reason (empty: it is saved)
    } const cases[] = {
        {"a link to no file yet", "Dangling.conf", "elsewhere/Options.conf", "elsewhere/Options.conf", nullptr, ""},
        {"a link into a missing folder", "NoFolder.conf", dir / "none" / "Options.conf", nullptr, nullptr,
         "Cannot create a temporary file for \"" + (dir / "none" / "Options.conf").string() + "\" (where the link \"" +
             (dir / "NoFolder.conf").string() + "\" leads): No such file or directory"},
        {"links round in a loop", "Loop.conf", "LoopA.conf", nullptr, " is a link that leads round in a loop",
         "Cannot write \"" + (dir / "Loop.conf").string() + "\": Too many levels of symbolic links"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        const fs::path file = dir / c.pszFile;
        // The link target is stored as given, so a relative target such as elsewhere/Options.conf
        // resolves inside dir.
        fs::create_symlink(c.linkTo, file);
        // Drains notices left from earlier cases, so the count below covers only this store's
        // opening.
        TakeFileNotices();
        {
            CMySettingsStore store(file, std::chrono::milliseconds(0));
            const auto astrNotices = TakeFileNotices();
            if (c.pszNotice) {
                ASSERT_EQ(astrNotices.size(), 1u);
                EXPECT_NE(astrNotices[0].find(file.string() + c.pszNotice), std::string::npos) << astrNotices[0];
            } else {
                EXPECT_TRUE(astrNotices.empty()) << astrNotices[0];
            }
            std::vector<std::pair<bool, std::string>> aHeard;
            store.SetSaveObserver([&](bool bOk, const std::string& strError) { aHeard.emplace_back(bOk, strError); });
            // With zero delay the write saves at once, so the observer hears exactly one result,
            // and it matches what Write returns.
            const bool bSaved = store.Write("m_nLayout", 4);
            ASSERT_EQ(aHeard.size(), 1u);
            EXPECT_EQ(bSaved, c.strSaveError.empty());
            EXPECT_EQ(aHeard[0].first, c.strSaveError.empty());
            if (!c.strSaveError.empty()) {
                EXPECT_NE(aHeard[0].second.find(c.strSaveError), std::string::npos) << aHeard[0].second;
            }
            // The observer captures aHeard by reference, so it is removed before aHeard goes out
            // of scope.
            store.SetSaveObserver(nullptr);
        }
        // Once the store is gone the link must remain, still pointing where it did, and no .bad
        // copy may appear.
        EXPECT_TRUE(fs::is_symlink(file));
        EXPECT_EQ(fs::read_symlink(file), c.linkTo);
        EXPECT_FALSE(fs::exists(fs::symlink_status(file.string() + ".bad")));
        // Only the dangling link gets a target file, and reading through the link again finds the
        // saved 4.
        if (c.pszTarget) {
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / c.pszTarget)));
            CMySettingsStore again(file);
            int n = 0;
            EXPECT_TRUE(again.Read("m_nLayout", n));
            EXPECT_EQ(n, 4);
        }
    }
    // The failed save must not create the missing folder.
    EXPECT_FALSE(fs::exists(dir / "none"));
}

// A value the program keeps for itself (a record) is saved like any other,
// but while only records wait, the store says that no change of the user's
// waits: a save that fails then loses nothing the user chose. A change of
// the user's waits until a save succeeds; a record written on another thread
// meanwhile is not one, and a deletion is one.
TEST(SettingsStore, RecordsAreSavedButAreNoChangeOfTheUsers)
{
    const fs::path dir = tvtest::MakeTempDir("settings");
    const fs::path file = dir / "Options.conf";
    CMySettingsStore store(file, std::chrono::milliseconds(0));
    EXPECT_FALSE(store.HasUnsavedUserChanges());

    // SetWriteFailureForTests makes saves fail with ELOOP until it is reset with 0.
    SetWriteFailureForTests(ELOOP);
    EXPECT_FALSE(store.WriteRecord("GUID", std::vector<std::uint8_t>(16, 7).data(), std::size_t{16}));
    EXPECT_FALSE(store.WriteRecord("MapAreaSize", CSettingsRect{0, 0, 800, 400}));
    // A record written on another thread, like those written on this one, leaves
    // HasUnsavedUserChanges false.
    std::thread([&] { store.WriteRecord("DXSpotsTotal", std::int64_t{12}); }).join();
    EXPECT_FALSE(store.HasUnsavedUserChanges()) << "only records wait";
    // A user value whose save fails is what makes HasUnsavedUserChanges true.
    EXPECT_FALSE(store.Write("Locator_Value", std::string("JO31")));
    EXPECT_TRUE(store.HasUnsavedUserChanges());
    // A later record from another thread must not count as saving the user's change, so the flag
    // stays true.
    std::thread([&] { store.WriteRecord("DXSpotsTotal", std::int64_t{13}); }).join();
    EXPECT_TRUE(store.HasUnsavedUserChanges()) << "a record does not take the user's change along";

    SetWriteFailureForTests(0);
    // Once saves work, one Flush writes the records and the user's value together and clears the
    // flag.
    EXPECT_TRUE(store.Flush());
    EXPECT_FALSE(store.HasUnsavedUserChanges());
    SetWriteFailureForTests(ELOOP);
    // A deletion that cannot be saved is itself an unsaved user change.
    EXPECT_FALSE(store.DeleteValue("Locator_Value"));
    EXPECT_TRUE(store.HasUnsavedUserChanges());
    SetWriteFailureForTests(0);
    EXPECT_TRUE(store.Flush());
    EXPECT_FALSE(store.HasUnsavedUserChanges());

    CMySettingsStore again(file);
    std::int64_t nTotal = 0;
    // The reload shows that the last record, 13, the rectangle record and the deletion all reached
    // the file.
    EXPECT_TRUE(again.Read("DXSpotsTotal", nTotal));
    EXPECT_EQ(nTotal, 13);
    CSettingsRect rc;
    EXPECT_TRUE(again.Read("MapAreaSize", rc));
    EXPECT_EQ(rc.right, 800);
    EXPECT_FALSE(again.HasValue("Locator_Value"));
}
