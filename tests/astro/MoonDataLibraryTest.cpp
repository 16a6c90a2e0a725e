// The binding of the Moon ephemeris library: found, not found, and found
// without its export; the calling rule answers 0 whenever nothing is bound.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "astro/MoonDataLibrary.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

void ExpectNoAnswer(const CMoonDataLibrary& lib)
{
    double dDec = 7, dDist = 7, dRa = 7;
    EXPECT_EQ(lib.MoonInfo(1893499200, 51.5, 0.0, 0.0, &dDec, &dDist, &dRa), 0);
    EXPECT_EQ(dDec, 7.0);
    EXPECT_EQ(dDist, 7.0);
    EXPECT_EQ(dRa, 7.0);
}

TEST(MoonDataLibrary, WithoutTheLibraryNothingIsBoundOrCalled)
{
    CMoonDataLibrary lib;
    EXPECT_FALSE(lib.Load(tvtest::MakeTempDir("nolib")));
    EXPECT_FALSE(lib.IsLoaded());
    EXPECT_EQ(lib.GetMoonNovasInfo(), nullptr);
    ExpectNoAnswer(lib);
}

TEST(MoonDataLibrary, ALibraryWithoutTheExportStaysLoadedUntilUnload)
{
    // Any shared library without the export will do: zlib, under our name.
    const fs::path folder = tvtest::MakeTempDir("noexport");
    fs::path zlib;
    for (const char* p : {"/lib/x86_64-linux-gnu/libz.so.1", "/usr/lib/x86_64-linux-gnu/libz.so.1",
                          "/lib/aarch64-linux-gnu/libz.so.1", "/usr/lib/aarch64-linux-gnu/libz.so.1"})
        if (fs::exists(p)) zlib = p;
    if (zlib.empty()) GTEST_SKIP() << "no libz.so.1 to stand in";
    fs::copy_file(zlib, folder / CMoonDataLibrary::kLibraryName);
    CMoonDataLibrary lib;
    EXPECT_FALSE(lib.Load(folder));
    EXPECT_TRUE(lib.IsLoaded());
    EXPECT_EQ(lib.GetMoonNovasInfo(), nullptr);
    ExpectNoAnswer(lib);
    lib.Unload();
    EXPECT_FALSE(lib.IsLoaded());
}

TEST(MoonDataLibrary, BindsTheExportOfTheBuiltLibrary)
{
    CMoonDataLibrary lib;
    ASSERT_TRUE(lib.Load(fs::path(std::getenv("TV_BIN_DIR"))));
    EXPECT_TRUE(lib.IsLoaded());
    EXPECT_NE(lib.GetMoonNovasInfo(), nullptr);
    // The library looks for its records beside this test program, where
    // there are none: it answers 0 and writes nothing.
    ExpectNoAnswer(lib);
}

} // namespace
