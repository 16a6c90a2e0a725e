// Test entry point: every test process works in private folders of its own,
// so no test reads or writes the user's real settings, data or temp files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "support/TestSupport.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const std::filesystem::path root = tvtest::MakeProcessTempRoot();
    for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "TMPDIR", "XDG_PICTURES_DIR"}) {
        std::filesystem::path dir = root / var;
        std::filesystem::create_directories(dir);
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
        setenv(var, dir.c_str(), 1);
    }
    setenv("HOME", root.c_str(), 1);
    // A session bus address of the test's own, where no bus listens: with
    // none set, GLib would start one for the first window or file chooser
    // (dbus-launch --autolaunch, forked from this threaded process) and
    // that bus would outlive the test. A test that needs a bus starts its
    // own (support/FakeBusService.h); so do the programs a test starts.
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (root / "no-session-bus").string()).c_str(), 1);
    // Nor does the toolkit's accessibility bridge ask a test's own bus to
    // start the accessibility bus (a service that would outlive the test).
    setenv("NO_AT_BRIDGE", "1", 1);
    // Downloads go to a closed port on loopback unless a test points them at
    // its own server.
    setenv("TERRAVANE_DOWNLOAD_HOST", "http://127.0.0.1:9", 0);
    // The program folder of this build (shipped maps, fonts, data files) and
    // the source tree, also when the test runs outside ctest.
    setenv("TV_BIN_DIR", TV_BIN_DIR_BUILD, 0);
    setenv("TV_SOURCE_DIR", TV_SOURCE_DIR_BUILD, 0);
    // Text is measured and drawn with the fonts the project installs for its
    // tests and nothing else, whatever fonts, themes or local settings the
    // machine has; so does every program a test starts. The program itself
    // keeps the user's fonts.
    setenv("FONTCONFIG_FILE", TV_SOURCE_DIR_BUILD "/tests/support/fonts.conf", 1);
    setenv("GTK_THEME", "Adwaita", 1);
    const int rc = RUN_ALL_TESTS();
    if (!std::getenv("TV_KEEP_TEST_FILES")) {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    return rc;
}
