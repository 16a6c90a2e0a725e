// Map images in the running program: a map file that cannot be loaded says
// so in the "Load Image File" message once the map has been painted (never
// from inside the paint), and the map draws all it can; TIFF maps draw; a
// large PNG map is decoded once.
#include <gtest/gtest.h>

#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <tiffio.h>
#include <vector>

#include "core/AppFolders.h"
#include "core/AtomicFile.h"
#include "mapwnd/gui/TerravaneWndGui.h"
#include "platform/gfx/ImageDecode.h"
#include "support/TestSupport.h"
#include "support/Waits.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/platform/gfx/JpegTestImage.h"

namespace fs = std::filesystem;

namespace {

// Message boxes, answered before they show, with what the map had when each
// came: it shows only after the map has been painted.
class CMessageHook : public wxModalDialogHook {
public:
    struct SBox {
        std::string strCaption, strText;
        bool bMapPainted = false;
    };
    std::vector<SBox> m_aBoxes;
    const CTerravaneWnd* m_pCore = nullptr;

protected:
    int Enter(wxDialog* pDlg) override
    {
        SBox box;
        box.strCaption = pDlg->GetTitle().utf8_string();
        if (auto* pMessage = dynamic_cast<wxMessageDialogBase*>(pDlg)) box.strText = pMessage->GetMessage().utf8_string();
        box.bMapPainted = m_pCore && m_pCore->HasDayMap() && m_pCore->GetFrameBitmap();
        m_aBoxes.push_back(box);
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

class MapImagesInFrameTest : public guitest::CProgramTest {
protected:
    void SetUp() override
    {
        guitest::CProgramTest::SetUp();
        if (!m_pFrame) return;
        m_pMap = dynamic_cast<CTerravaneWndGui*>(m_pFrame->GetView()->GetMap());
        ASSERT_NE(m_pMap, nullptr);
        m_hook.m_pCore = &m_pMap->GetCore();
        m_hook.Register();
        m_dir = tvtest::MakeTempDir("frame-maps");
        // The start's own paint had what it needed: no message so far (one
        // is shown by a call after the paint, run with the pending events).
        wxTheApp->ProcessPendingEvents();
        ASSERT_TRUE(m_hook.m_aBoxes.empty()) << m_hook.m_aBoxes.front().strText;
    }
    void TearDown() override
    {
        m_hook.Unregister();
        guitest::CProgramTest::TearDown();
    }

    // The map window loses and makes again its drawing resources (as after a
    // lost device), with the map options and image folder given: its next
    // paint loads every image anew, the way the program's first paint does.
    void ReloadEverything(const fs::path& customMap, const fs::path& imageFolder = {})
    {
        COptions& o = wxGetApp().m_options;
        o.m_map.bCustom = !customMap.empty();
        o.m_map.strFilename = customMap.string();
        m_nChanges = o.m_nChanges;
        CTerravaneWnd& core = m_pMap->GetCore();
        core.SetImageFolder(imageFolder.empty() ? CAppFolders::GetProgramFolder() : imageFolder);
        m_pMap->RecreateResources();
        tvtest::PaintNow(m_pMap);
        // A loader's message comes after the paint (a call queued by it): it
        // has come once the pending events have run.
        wxTheApp->ProcessPendingEvents();
    }

    CMessageHook m_hook;
    CTerravaneWndGui* m_pMap = nullptr;
    fs::path m_dir;
    int m_nChanges = 0;
};

} // namespace

// The running program's own folder holds the shipped night-lights map: the
// map is drawn in full, with no message.
TEST_F(MapImagesInFrameTest, TheShippedMapsDrawWithoutAMessage)
{
    ReloadEverything({});
    const CTerravaneWnd& core = m_pMap->GetCore();
    EXPECT_TRUE(core.HasDayMap() && core.HasNightMap());
    EXPECT_TRUE(core.GetFrameBitmap());
    EXPECT_TRUE(m_hook.m_aBoxes.empty());
}

// A damaged custom map and a missing night-lights map each show the loader's
// message after the paint; the map still draws, and the custom choice is
// kept (not switched off and saved).
TEST_F(MapImagesInFrameTest, AMapThatCannotBeLoadedSaysSoAfterThePaintAndTheMapStillDraws)
{
    const fs::path damaged = m_dir / "damaged.png";
    std::ofstream(damaged, std::ios::binary) << "\x89PNG\r\n\x1a\n" << std::string(200, 'x');
    const fs::path noNight = m_dir / "empty";
    fs::create_directories(noNight);
    struct SCase {
        const char* pszName;
        fs::path customMap, imageFolder;
        std::string strFile, strLast;
    } cases[] = {
        {"damaged custom map", damaged, {}, damaged.string(), "The default map is shown instead."},
        {"no night-lights map", {}, noNight, (noNight / "BlackMarble.jpg").string(),
         "The night lights cannot be shown."},
    };
    for (const SCase& c : cases) {
        m_hook.m_aBoxes.clear();
        ReloadEverything(c.customMap, c.imageFolder);
        ASSERT_TRUE(guitest::RunUntil([&] { return !m_hook.m_aBoxes.empty(); })) << c.pszName << ": no message";
        wxTheApp->ProcessPendingEvents(); // whatever else the paint queued
        ASSERT_EQ(m_hook.m_aBoxes.size(), 1u) << c.pszName;
        const CMessageHook::SBox& box = m_hook.m_aBoxes[0];
        EXPECT_EQ(box.strCaption, "Load Image File") << c.pszName;
        EXPECT_EQ(box.strText.rfind("Failed to load file '" + c.strFile + "' - ", 0), 0u) << box.strText;
        EXPECT_NE(box.strText.find("\n\n" + c.strLast), std::string::npos) << box.strText;
        EXPECT_TRUE(box.bMapPainted) << c.pszName << ": the message came before the map was painted";
        const CTerravaneWnd& core = m_pMap->GetCore();
        EXPECT_TRUE(core.HasDayMap()) << c.pszName;
        EXPECT_TRUE(core.GetFrameBitmap()) << c.pszName;
        const COptions& o = wxGetApp().m_options;
        EXPECT_EQ(o.m_map.bCustom, !c.customMap.empty()) << c.pszName << ": the choice was switched off";
        EXPECT_EQ(o.m_nChanges, m_nChanges) << c.pszName << ": the options were changed";
        // Painting again says nothing again.
        m_pMap->RequestRecalc();
        tvtest::PaintNow(m_pMap);
        wxTheApp->ProcessPendingEvents();
        EXPECT_EQ(m_hook.m_aBoxes.size(), 1u) << c.pszName;
    }
}

// A TIFF map (LZW strips, and deflate tiles) is decoded once and drawn: the
// left half of the picture is red, the right half blue.
TEST_F(MapImagesInFrameTest, ATiffMapDraws)
{
    const tvtest::STestImage images[] = {{720, 360, false, false, COMPRESSION_LZW, 16},
                                         {720, 360, false, false, COMPRESSION_ADOBE_DEFLATE, 0, 64}};
    for (const tvtest::STestImage& image : images) {
        const fs::path file = m_dir / (image.nTile ? "tiled.tif" : "strips.TIF");
        ASSERT_TRUE(WriteFileAtomic(file, tvtest::MakeTiff(image)));
        const unsigned nBefore = gfx::GetImageDecodeCount(gfx::ImageKind::Tiff);
        ReloadEverything(file);
        EXPECT_TRUE(m_hook.m_aBoxes.empty()) << m_hook.m_aBoxes.front().strText;
        CTerravaneWnd& core = m_pMap->GetCore();
        ASSERT_TRUE(core.HasDayMap()) << file;
        EXPECT_EQ(gfx::GetImageDecodeCount(gfx::ImageKind::Tiff), nBefore + 1) << file;
        const gfx::CBitmap& day = core.GetDayMapCopy();
        ASSERT_TRUE(day) << file;
        const gfx::SizeU size = day.GetPixelSize();
        const uint32_t left = day.Pixels()[size_t(size.height / 4) * size.width + size.width / 4];
        const uint32_t right = day.Pixels()[size_t(size.height / 4) * size.width + 3 * size.width / 4];
        EXPECT_EQ(left, 0xFFFF0000u) << file;
        EXPECT_EQ(right, 0xFF0000FFu) << file;
        EXPECT_TRUE(core.GetFrameBitmap()) << file;
    }
}

// A PNG map just under the pixel limit (11585 x 11585) is decoded once, to
// the width the map is shown at, also when the window settles a few pixels
// wider or narrower afterwards. (Its memory is measured by the decoder's test,
// the window's limit on a decode by the map window's.) The decode may take
// far longer than the window's usual wait in a sanitizer build on a busy
// machine: the window waits for it with the limit of what must come (SetUp).
TEST_F(MapImagesInFrameTest, ALargePngMapIsDecodedOnce)
{
    const fs::path file = m_dir / "large.png";
    ASSERT_TRUE(WriteFileAtomic(file, tvtest::MakePng({11585, 11585})));
    const unsigned nBefore = gfx::GetImageDecodeCount(gfx::ImageKind::Png);
    CTerravaneWnd& core = m_pMap->GetCore();
    ReloadEverything(file);
    ASSERT_TRUE(core.HasDayMap());
    EXPECT_TRUE(m_hook.m_aBoxes.empty()) << m_hook.m_aBoxes.front().strText;
    EXPECT_EQ(gfx::GetImageDecodeCount(gfx::ImageKind::Png), nBefore + 1);
    // Decoded to about the width shown, not to the map's whole size.
    const float fShown = core.m_rcMap.Width() * core.m_fDpiScale;
    const float fDecoded = static_cast<float>(core.GetDayMapCopy().GetPixelSize().width);
    EXPECT_NEAR(fDecoded, fShown, fShown / 8.0f);
    for (int nStep : {-24, 24}) {
        const wxSize frame = m_pFrame->GetSize();
        const wxSize sizeMap = m_pMap->GetClientSize();
        m_pFrame->SetSize(frame.x + nStep, frame.y);
        // Laid out at the new width, then painted at it.
        EXPECT_TRUE(guitest::RunUntil([&] { return m_pMap->GetClientSize() != sizeMap; })) << nStep;
        tvtest::PaintNow(m_pMap);
    }
    EXPECT_EQ(gfx::GetImageDecodeCount(gfx::ImageKind::Png), nBefore + 1);
    EXPECT_TRUE(core.GetFrameBitmap());
}
