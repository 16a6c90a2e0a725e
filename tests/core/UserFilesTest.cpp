// The user's files (layout, appearance, stations, settings, text files) are
// read only when they are regular files. A pipe or a device in their place
// (or at the end of their link) never holds the reader, is never moved
// aside, and is named in the notice at start.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "core/Appearance.h"
#include "core/AtomicFile.h"
#include "core/Options.h"
#include "core/SettingsStore.h"
#include "core/Station.h"
#include "core/TextFile.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

TEST(UserFiles, APipeOrADeviceIsNeitherWaitedOnNorReadNorMovedAside)
{
    struct SLoader {
        const char* pszName;
        const char* pszFile;
        bool bTold; // a user file: named in the notice at start
        std::function<bool(const fs::path&)> fnLoad; // true when something was read
    };
    const SLoader loaders[] = {
        {"layout", "Layout_0.xml", true, [](const fs::path& path) { return COptions().LoadFile(path); }},
        {"appearance", "Appearance_0.xml", true,
         [](const fs::path& path) { return CAppearanceSettings().LoadFile(path, COptions()); }},
        {"stations", "Stations.xml", true,
         [](const fs::path& path) {
             CStationList list;
             list.LoadWithFallback(path, path.parent_path() / "no fallback.xml");
             return !list.IsEmpty();
         }},
        {"settings", "Options.conf", true,
         [](const fs::path& path) {
             CMySettingsStore store(path, std::chrono::milliseconds(0));
             const bool bAny = store.HasValue("m_nLayout");
             // Its save is refused too (the value stays in memory).
             std::string strError;
             EXPECT_FALSE(store.Write("m_nLayout", 3));
             EXPECT_FALSE(store.Flush(&strError));
             EXPECT_NE(strError.find("it is not a file but"), std::string::npos) << strError;
             return bAny;
         }},
        {"text", "Stations.txt", false,
         [](const fs::path& path) {
             CStringArray aLines;
             return CTextFile(path).ReadLines(aLines);
         }},
    };
    for (const bool bDevice : {false, true}) {
        for (const SLoader& loader : loaders) {
            SCOPED_TRACE(std::string(loader.pszName) + (bDevice ? ", a link to a device" : ", a pipe in place"));
            const fs::path dir = tvtest::MakeTempDir("userfile");
            const fs::path path = dir / loader.pszFile;
            fs::path node = path;
            if (bDevice) {
                node = dir / "device";
                if (!tvtest::MakeNullDevice(node)) continue;
                fs::create_symlink(node, path);
            } else {
                ASSERT_EQ(::mkfifo(node.c_str(), 0600), 0);
            }
            const auto nodeBefore = tvtest::NodeAt(node);
            TakeFileNotices();
            bool bRead = true;
            EXPECT_TRUE(tvtest::EndsWithoutWaitingOn(node, [&] { bRead = loader.fnLoad(path); })) << "the load waited";
            EXPECT_FALSE(bRead);
            EXPECT_EQ(tvtest::NodeAt(node), nodeBefore);
            EXPECT_FALSE(fs::exists(path.string() + ".bad"));
            const auto astrTold = TakeFileNotices();
            if (loader.bTold) {
                EXPECT_EQ(astrTold.size(), 1U);
                if (astrTold.empty()) continue;
                EXPECT_NE(astrTold[0].find(path.string() + " is not a file but " + (bDevice ? "a device" : "a pipe")),
                          std::string::npos)
                    << astrTold[0];
            } else {
                EXPECT_TRUE(astrTold.empty());
            }
        }
    }
}
