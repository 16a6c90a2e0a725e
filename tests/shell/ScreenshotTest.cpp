// Screenshot files: their names and the JPEG writer (the capture itself is
// tested with the program under a display).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/AtomicFile.h"
#include "platform/gfx/ImageDecode.h"
#include "shell/Screenshot.h"

namespace fs = std::filesystem;

namespace {

TEST(Screenshot, FileNameCarriesTheLocalTimeToTheSecond)
{
    // TZ is saved and set to UTC so the fixed time formats the same on any machine. EXPECT does
    // not stop the test on failure, so the old value is always put back.
    const char* pszOld = std::getenv("TZ");
    const std::string strOld = pszOld ? pszOld : "";
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(CScreenshot::MakeFileName(1797342305), "Screenshot-2026-12-15-134505.jpg");
    if (pszOld)
        setenv("TZ", strOld.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(Screenshot, WritesAJpegOfTheBitmap)
{
    // A fixed folder, reused across runs; create_directories does nothing when it already exists.
    const fs::path dir = fs::temp_directory_path() / "screenshot-test";
    fs::create_directories(dir);
    gfx::CBitmap bitmap = gfx::CBitmap::Create(40, 20);
    bitmap.Fill(0xFF336699);
    const fs::path path = dir / "Screenshot-x.jpg";
    std::string strError;
    ASSERT_TRUE(CScreenshot::WriteJpeg(bitmap, path, 100, &strError)) << strError;
    std::string data;
    // Only the header read back is checked: the kind and both sizes.
    ASSERT_TRUE(ReadFileBytes(path, data));
    gfx::ImageInfo info;
    ASSERT_TRUE(gfx::ReadImageInfo(data, info, &strError)) << strError;
    EXPECT_EQ(info.kind, gfx::ImageKind::Jpeg);
    EXPECT_EQ(info.width, 40u);
    EXPECT_EQ(info.height, 20u);
}

TEST(Screenshot, AFailedWriteSaysSoAndLeavesNoFile)
{
    gfx::CBitmap bitmap = gfx::CBitmap::Create(8, 8);
    bitmap.Fill(0xFF000000);
    const fs::path path = fs::temp_directory_path() / "no-such-folder" / "Screenshot-x.jpg";
    std::string strError;
    EXPECT_FALSE(CScreenshot::WriteJpeg(bitmap, path, 100, &strError));
    EXPECT_FALSE(strError.empty());
    // A failed write must not leave a partial file behind.
    EXPECT_FALSE(fs::exists(path));
    // Nothing to capture is refused too.
    EXPECT_FALSE(CScreenshot::WriteJpeg(gfx::CBitmap(), fs::temp_directory_path() / "empty.jpg", 100, &strError));
    EXPECT_FALSE(fs::exists(fs::temp_directory_path() / "empty.jpg"));
}

} // namespace
