// Headless renders of the map window onto image surfaces: the day/night
// shading checked against the astronomy routines at fixed instants, the
// passes and their triggers, missing images, zoom across the date line and
// the mouse.
#include <gtest/gtest.h>

#include <cairo.h>
#include <jpeglib.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "astro/Sunlight.h"
#include "core/AppLog.h"
#include "core/AtomicFile.h"
#include "core/Options.h"
#include "core/ZoomSteps.h"
#include "mapwnd/LayerTrace.h"
#include "mapwnd/LoadImageFile.h"
#include "mapwnd/MapImages.h"
#include "mapwnd/TerravaneWnd.h"
#include "platform/gfx/ImageDecode.h"
#include "platform/gfx/Parallel.h"
#include "platform/gfx/RenderTarget.h"
#include "support/TestSupport.h"
#include "support/Waits.h"
#include "tests/mapwnd/MapWndImages.h"
#include "tests/platform/gfx/JpegTestImage.h"

namespace {

using maptest::UseImages;

// Writes a JPEG of w x h pixels whose colour comes from fn(x, y) as 0xRRGGBB.
void WriteJpeg(const std::filesystem::path& path, int w, int h, const std::function<uint32_t(int, int)>& fn)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* pBuf = nullptr;
    unsigned long nSize = 0;
    jpeg_mem_dest(&cinfo, &pBuf, &nSize);
    cinfo.image_width = static_cast<JDIMENSION>(w);
    cinfo.image_height = static_cast<JDIMENSION>(h);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(static_cast<size_t>(w) * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t c = fn(x, y);
            row[x * 3] = static_cast<unsigned char>(c >> 16);
            row[x * 3 + 1] = static_cast<unsigned char>(c >> 8);
            row[x * 3 + 2] = static_cast<unsigned char>(c);
        }
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&cinfo, &p, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(pBuf), static_cast<std::streamsize>(nSize));
    std::free(pBuf);
}

int64_t Utc(int y, int mo, int d, int h, int mi)
{
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    return static_cast<int64_t>(timegm(&tm));
}

// One paint of the window onto a fresh (transparent) image of w x h.
gfx::CBitmap RenderOnce(CTerravaneWnd& wnd, int w, int h)
{
    gfx::CBitmap bmp = gfx::CBitmap::Create(static_cast<uint32_t>(w), static_cast<uint32_t>(h));
    gfx::CRenderTarget rt(bmp);
    rt.BeginDraw();
    wnd.OnDraw2D(rt);
    rt.EndDraw();
    return bmp;
}

class CTestHost : public IMapWndHost {
public:
    int64_t m_tNow = 0;
    int m_nInvalidates = 0;
    std::vector<int> m_anFrameCommands;
    std::vector<std::pair<int, int>> m_aTimers;
    int m_nZoomChanges = 0;
    bool m_bRotator = false;
    bool m_bPopup = false;
    std::vector<double> m_adBearings;

    int64_t GetCurrentTime() const override { return m_tNow; }
    void Invalidate(bool) override { ++m_nInvalidates; }
    void SetTimer(int nId, int nMs) override { m_aTimers.push_back({nId, nMs}); }
    void PostFrameCommand(int nId) override { m_anFrameCommands.push_back(nId); }
    void OnZoomChanged() override { ++m_nZoomChanges; }
    bool HasMainFrame() const override { return true; }
    bool IsRotatorConnected() const override { return m_bRotator; }
    void RotateToBearing(double d) override { m_adBearings.push_back(d); }
    bool IsPopupOpen() const override { return m_bPopup; }
    int m_nWaitCursors = 0; // times the wait cursor was shown
    void ShowWaitCursor(bool bShow) override { m_nWaitCursors += bShow ? 1 : 0; }
};

// A map window over synthetic 2:1 images: a plain day map and a night map.
class MapWnd : public ::testing::Test {
protected:
    static constexpr uint32_t kDay = 0x60A060; // a plain green day map
    std::filesystem::path m_dir;
    COptions m_options;
    CTestHost m_host;
    std::unique_ptr<CTerravaneWnd> m_pWnd;

    void SetUp() override
    {
        m_dir = tvtest::MakeTempDir("map");
        WriteJpeg(m_dir / "day.jpg", 720, 360, [](int, int) { return kDay; });
        WriteJpeg(m_dir / "BlackMarble.jpg", 720, 360,
                  [](int x, int y) { return (x / 40 + y / 40) % 2 ? 0x101010u : 0x202020u; });
        m_options.SetDefaults(true);
        m_options.m_nLayout = 1;
        m_options.m_map.bCustom = true;
        m_options.m_map.strFilename = (m_dir / "day.jpg").string();
        m_options.m_standard.bGreyline = true;
        m_options.m_standard.bGreylines = false;
        m_options.m_standard.bNightLights = false;
        m_options.m_nShadowAlpha = 20;
        m_options.m_standard.centreLong = CMapCentre::Longitude(0);
        m_options.m_standard.nZoom = 100;
        m_host.m_tNow = Utc(2026, 6, 21, 12, 0);
        m_pWnd = std::make_unique<CTerravaneWnd>(m_options, &m_host);
        UseImages(*m_pWnd, m_dir);
    }

    gfx::CBitmap Render(int w, int h)
    {
        gfx::CBitmap bmp = gfx::CBitmap::Create(static_cast<uint32_t>(w), static_cast<uint32_t>(h));
        gfx::CRenderTarget rt(bmp);
        rt.BeginDraw();
        rt.Clear(gfx::ColorFromRGB(255, 0, 255));
        m_pWnd->OnDraw2D(rt);
        rt.EndDraw();
        return bmp;
    }

    static uint32_t Pixel(const gfx::CBitmap& bmp, float x, float y)
    {
        const gfx::SizeU sz = bmp.GetPixelSize();
        const int ix = std::clamp(static_cast<int>(x), 0, static_cast<int>(sz.width) - 1);
        const int iy = std::clamp(static_cast<int>(y), 0, static_cast<int>(sz.height) - 1);
        return bmp.Pixels()[static_cast<size_t>(iy) * sz.width + ix] & 0xFFFFFFu;
    }
    static int Green(uint32_t c) { return static_cast<int>((c >> 8) & 0xFF); }

    void SavePng(const gfx::CBitmap& bmp, const std::string& strName)
    {
        WriteFileAtomic(tvtest::OutputDir() / strName, gfx::EncodePng(bmp));
    }

    // Colourful maps, so that the twilight ramps scale real colours (dark and
    // light, grey and saturated) and the lines cross both; the greylines on.
    void WriteColourfulMaps()
    {
        WriteJpeg(m_dir / "day.jpg", 1440, 720, [](int x, int y) {
            return (static_cast<uint32_t>(40 + x * 180 / 1440) << 16) |
                   (static_cast<uint32_t>(60 + y * 160 / 720) << 8) | 0x80u;
        });
        WriteJpeg(m_dir / "BlackMarble.jpg", 1440, 720, [](int x, int y) {
            const uint32_t nTile = static_cast<uint32_t>((x / 60) * 31 + (y / 60) * 17);
            const uint32_t v = (nTile * 53) % 256;
            if (nTile % 3 == 0) return v * 0x010101u; // greys
            return (v << 16) | ((255 - v) << 8) | ((nTile * 97) % 256);
        });
        m_options.m_standard.bGreylines = true;
    }
};

} // namespace

// The sub-solar point is lit, the anti-solar point dark, and the shading
// follows the Sun's altitude from the astronomy routines: full light above
// the twilight band, full shadow below it, a ramp only within it. Checked at
// the solstices and an equinox, at 00:00 and 12:00 UTC, unshifted and with
// the map centred on the Sun.
TEST_F(MapWnd, ShadingFollowsTheSunAtSolsticesAndEquinox)
{
    struct Case {
        int64_t t;
        const char* pszName;
    } cases[] = {
        {Utc(2026, 6, 21, 0, 0), "june_0000"},  {Utc(2026, 6, 21, 12, 0), "june_1200"},
        {Utc(2026, 12, 21, 0, 0), "dec_0000"},  {Utc(2026, 12, 21, 12, 0), "dec_1200"},
        {Utc(2026, 3, 20, 0, 0), "march_0000"}, {Utc(2026, 3, 20, 12, 0), "march_1200"},
    };
    for (bool bSunCentre : {false, true}) {
        for (const auto& c : cases) {
            m_host.m_tNow = c.t;
            m_options.m_standard.centreLong = bSunCentre ? CMapCentre(ECentreMode::SubSolar) : CMapCentre::Longitude(0);
            m_pWnd->m_bRecalc = true;
            const gfx::CBitmap bmp = Render(1444, 724);
            SavePng(bmp, std::string("map_") + c.pszName + (bSunCentre ? "_suncentre" : "") + ".png");
            const std::string strCase = std::string(c.pszName) + " centre " + (bSunCentre ? "Sun" : "0");
            CSunlight sun(c.t, 0);
            const int nDayGreen = Green(kDay);
            const int nShadeGreen = nDayGreen * (255 - 104) / 255;
            float x, y;
            // The sub-solar point is lit, the anti-solar point shaded.
            ASSERT_TRUE(m_pWnd->MapPoint(sun.GetSubSolarLon180(), sun.GetSubSolarLat(), true, x, y));
            EXPECT_NEAR(Green(Pixel(bmp, x, y)), nDayGreen, 4) << strCase;
            if (bSunCentre) {
                EXPECT_NEAR(x, 2 + 720, 2.0f) << strCase; // the Sun in the middle
            }
            ASSERT_TRUE(m_pWnd->MapPoint(sun.GetSubSolarLon180() + 179.5, -sun.GetSubSolarLat(), true, x, y));
            EXPECT_NEAR(Green(Pixel(bmp, x, y)), nShadeGreen, 4) << strCase;
            int nLit = 0, nDark = 0, nBand = 0;
            for (double lat = -84.0; lat <= 84.0; lat += 3.0) {
                for (double lon = -178.5; lon <= 178.5; lon += 3.0) {
                    ASSERT_TRUE(m_pWnd->MapPoint(lon, lat, true, x, y));
                    const int g = Green(Pixel(bmp, x, y));
                    const double alt = sun.GetSunAltitudeDeg(lat, lon);
                    if (alt > 6.0) {
                        EXPECT_NEAR(g, nDayGreen, 4) << strCase << " lat " << lat << " lon " << lon;
                        ++nLit;
                    } else if (alt < -6.0) {
                        EXPECT_NEAR(g, nShadeGreen, 4) << strCase << " lat " << lat << " lon " << lon;
                        ++nDark;
                    } else if (g > nShadeGreen + 4 && g < nDayGreen - 4) {
                        ++nBand;
                    }
                }
            }
            EXPECT_GT(nLit, 800) << strCase;
            EXPECT_GT(nDark, 800) << strCase;
            EXPECT_GT(nBand, 10) << strCase; // the twilight ramp is there
        }
    }
}

// The shadow strength is read from the options at each recalculation: a
// stronger shadow darkens the night side, the day side stays as it is.
TEST_F(MapWnd, AStrongerShadowDarkensTheNightSide)
{
    CSunlight sun(m_host.m_tNow, 0);
    auto render = [&](int nShadow, int& nDay, int& nNight) {
        m_options.m_nShadowAlpha = nShadow;
        m_pWnd->m_bRecalc = true;
        const gfx::CBitmap bmp = Render(1444, 724);
        float x, y;
        ASSERT_TRUE(m_pWnd->MapPoint(sun.GetSubSolarLon180(), sun.GetSubSolarLat(), true, x, y));
        nDay = Green(Pixel(bmp, x, y));
        ASSERT_TRUE(m_pWnd->MapPoint(sun.GetSubSolarLon180() + 179.5, -sun.GetSubSolarLat(), true, x, y));
        nNight = Green(Pixel(bmp, x, y));
    };
    int nDayWeak = 0, nNightWeak = 0, nDayStrong = 0, nNightStrong = 0;
    render(5, nDayWeak, nNightWeak);
    render(25, nDayStrong, nNightStrong);
    EXPECT_LT(nNightStrong, nNightWeak - 10);
    EXPECT_NEAR(nDayStrong, nDayWeak, 2);
}

TEST_F(MapWnd, GreylinesAndHomeMarkerOnTheRender)
{
    m_options.m_standard.bGreylines = true;
    m_options.m_home.nHomeMarker = 0;
    m_options.m_standard.centreLong = CMapCentre::Longitude(-120);
    m_host.m_tNow = Utc(2026, 3, 20, 12, 0);
    const gfx::CBitmap bmp = Render(1444, 724);
    SavePng(bmp, "map_greylines_centre_-120.png");
    // The bold terminator is yellow on the equator where the Sun sets
    // (about 90 degrees east of the sub-solar point).
    CSunlight sun(m_host.m_tNow, 0);
    float x, y;
    auto yellowAtSunset = [&](const gfx::CBitmap& b) {
        int n = 0;
        for (double dLon = -3.0; dLon <= 3.0; dLon += 0.25) {
            float px, py;
            if (!m_pWnd->MapPoint(sun.GetSubSolarLon180() + 90.0 + dLon, 0.0, true, px, py)) continue;
            for (int dy = -2; dy <= 2; ++dy) {
                const uint32_t c = Pixel(b, px, py + dy);
                n += ((c >> 16) & 0xFF) > 150 && (c & 0xFF) < 100;
            }
        }
        return n;
    };
    EXPECT_GT(yellowAtSunset(bmp), 0);
    // The frame bitmap is drawn over again by the next redraw pass: without
    // the lines nothing of them stays.
    m_options.m_standard.bGreylines = false;
    m_pWnd->m_bRedraw = true;
    EXPECT_EQ(yellowAtSunset(Render(1444, 724)), 0);
    // Unzoomed with centre -120, home at longitude 170 sits 110 degrees from the left edge.
    m_options.m_home.dLon = 170.0;
    m_options.m_home.dLat = 0.0;
    ASSERT_TRUE(m_pWnd->MapPoint(170.0, 0.0, true, x, y));
    EXPECT_NEAR(x - 2.0f, 1440.0f * 110.0f / 360.0f, 0.01f);
    ASSERT_TRUE(m_pWnd->MapPoint(-120.0, 0.0, true, x, y));
    EXPECT_NEAR(x - 2.0f, 720.0f, 0.01f);
}

// The lines are calculated and stroked once per recalculation: a redraw
// pass alone draws them again from their layer, unchanged.
TEST_F(MapWnd, GreylinesAreKeptUntilTheTimeOrTheViewChanges)
{
    m_options.m_standard.bGreylines = true;
    m_host.m_tNow = Utc(2026, 3, 20, 12, 0);
    const gfx::CBitmap first = Render(1444, 724);
    EXPECT_EQ(m_pWnd->GetGreylineLayerBuilds(), 1);
    m_pWnd->m_bRedraw = true;
    const gfx::CBitmap again = Render(1444, 724);
    EXPECT_EQ(m_pWnd->GetGreylineLayerBuilds(), 1);
    const gfx::BitmapDifference d = gfx::CompareBitmaps(first, again, 0);
    EXPECT_EQ(d.nPixelsOverTolerance, 0u);
    // A recalculation at a later time, and one with another zoom, make them again.
    m_host.m_tNow += 60;
    m_pWnd->m_bRecalc = true;
    Render(1444, 724);
    EXPECT_EQ(m_pWnd->GetGreylineLayerBuilds(), 2);
    m_options.m_standard.nZoom = 200;
    m_pWnd->m_bRecalc = true;
    Render(1444, 724);
    EXPECT_EQ(m_pWnd->GetGreylineLayerBuilds(), 3);
}

// A single frame drawn onto a target that gives no access to its pixels
// (here a recording, played back onto a bitmap) has the lines of one drawn
// onto a bitmap.
TEST_F(MapWnd, GreylinesOnATargetWithoutPixels)
{
    m_options.m_standard.bGreylines = true;
    m_host.m_tNow = Utc(2026, 6, 21, 9, 0);
    const int W = 960, H = 540;
    CTerravaneWnd direct(m_options, &m_host);
    UseImages(direct, m_dir);
    direct.SetSingleFrame(true);
    const gfx::CBitmap expected = RenderOnce(direct, W, H);
    CTerravaneWnd recorded(m_options, &m_host);
    UseImages(recorded, m_dir);
    recorded.SetSingleFrame(true);
    cairo_surface_t* pRecording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
    {
        gfx::CRenderTarget rt(pRecording, {static_cast<float>(W), static_cast<float>(H)});
        rt.BeginDraw();
        EXPECT_FALSE(rt.GetPixels().pPixels);
        recorded.OnDraw2D(rt);
        rt.EndDraw();
    }
    gfx::CBitmap played = gfx::CBitmap::Create(W, H);
    cairo_t* pCr = cairo_create(played.GetSurface());
    cairo_set_source_surface(pCr, pRecording, 0, 0);
    cairo_paint(pCr);
    cairo_destroy(pCr);
    cairo_surface_destroy(pRecording);
    played.MarkDirty();
    EXPECT_EQ(recorded.GetGreylineLayerBuilds(), 1);
    const gfx::BitmapDifference d = gfx::CompareBitmaps(played, expected, 0);
    EXPECT_TRUE(d.bSameSize && d.nPixelsOverTolerance == 0) << d.nPixelsOverTolerance;
}

// The live window keeps no night overlay while the shading is off, and no
// greyline layer while the lines are off: turned on again, both are made anew.
TEST_F(MapWnd, LayersThatAreOffKeepNoPictures)
{
    m_options.m_standard.bGreylines = true;
    Render(800, 400);
    EXPECT_TRUE(m_pWnd->GetNightOverlay());
    EXPECT_EQ(m_pWnd->GetGreylineLayerBuilds(), 1);
    m_options.m_standard.bGreylines = false;
    m_pWnd->m_bRedraw = true;
    Render(800, 400);
    m_options.m_standard.bGreylines = true;
    m_pWnd->m_bRedraw = true;
    Render(800, 400);
    EXPECT_EQ(m_pWnd->GetGreylineLayerBuilds(), 2);
    m_options.m_standard.bGreyline = false;
    m_pWnd->m_bRecalc = true;
    Render(800, 400);
    EXPECT_FALSE(m_pWnd->GetNightOverlay());
    EXPECT_TRUE(m_pWnd->HasNightMap());
    m_options.m_standard.bGreyline = true;
    m_pWnd->m_bRecalc = true;
    const gfx::CBitmap again = Render(800, 400);
    EXPECT_TRUE(m_pWnd->GetNightOverlay());
    // The night side is shaded again: the anti-solar point is darker than the day map.
    float x, y;
    ASSERT_TRUE(m_pWnd->MapPoint(180.0, 0.0, true, x, y));
    EXPECT_LT(Green(Pixel(again, x, y)), Green(kDay) - 40);
}

// Optional images that are absent (the Moon's face, the low-resolution
// family default, which the built-in map stands in for) say nothing, and the
// aurora canvas exists only while the aurora layer is on.
TEST_F(MapWnd, QuietAboutOptionalFilesAndNoCanvasForALayerThatIsOff)
{
    std::vector<std::string> astrTrace;
    CAppLog::Get().SetTraceSink([&](const std::string& s) { astrTrace.push_back(s); });
    m_options.m_map.bCustom = false;
    m_options.m_map.nDefault = 1; // "DefaultTerravaneNE2.jpg", not shipped as a file
    m_options.m_standard.bAurora = false;
    Render(800, 400);
    CAppLog::Get().SetTraceSink(nullptr);
    EXPECT_TRUE(m_pWnd->HasDayMap());
    EXPECT_TRUE(astrTrace.empty()) << astrTrace.front();
    EXPECT_FALSE(m_pWnd->GetAuroraCanvas());
    m_options.m_standard.bAurora = true;
    Render(800, 400);
    EXPECT_TRUE(m_pWnd->GetAuroraCanvas());
    m_options.m_standard.bAurora = false;
    Render(800, 400);
    EXPECT_FALSE(m_pWnd->GetAuroraCanvas());
}

// A custom day map or logo that is an image bomb (a tiny progressive JPEG
// that claims 32768 x 32768 pixels) is refused off the window's thread with a
// log line: the built-in map is shown instead and the map's message says so,
// the custom choice is kept, and there is no logo.
TEST_F(MapWnd, ImageBombsAsDayMapOrLogoAreRefused)
{
    const std::string bomb = tvtest::MakeJpegBomb(32768, 32768, true);
    ASSERT_TRUE(WriteFileAtomic(m_dir / "bomb.jpg", bomb));
    m_options.m_map.bCustom = true;
    m_options.m_map.strFilename = (m_dir / "bomb.jpg").string();
    m_options.m_map.nDefault = 17; // the built-in map
    m_options.m_logo.bEnable = true;
    m_options.m_logo.strFilename = (m_dir / "bomb.jpg").string();
    CAppLog::Get().Clear();
    Render(800, 400);
    EXPECT_TRUE(m_pWnd->HasDayMap());
    EXPECT_TRUE(m_options.m_map.bCustom);
    const std::vector<std::string> astrMessages = m_pWnd->TakeImageMessages();
    ASSERT_EQ(astrMessages.size(), 1u);
    // Its header reads; its decode fails (the bitmap's message).
    EXPECT_EQ(astrMessages[0].rfind("Failed to create a bitmap from '" + (m_dir / "bomb.jpg").string() + "' - ", 0), 0u)
        << astrMessages[0];
    EXPECT_NE(astrMessages[0].find("\n\nThe default map is shown instead."), std::string::npos) << astrMessages[0];
    EXPECT_FALSE(m_pWnd->m_bLogoLoaded);
    EXPECT_FALSE(m_pWnd->m_logoBitmap);
    int nRefused = 0, nBuiltin = 0;
    for (const std::string& s : CAppLog::Get().GetLines()) {
        nRefused += s.find("bomb.jpg") != std::string::npos && s.find("Loading map") == std::string::npos;
        nBuiltin += s.find("Loading map, resource id = 363") != std::string::npos;
    }
    EXPECT_EQ(nRefused, 2); // the day map and the logo
    EXPECT_EQ(nBuiltin, 1);
}

TEST_F(MapWnd, SmallWindowsAndMissingImages)
{
    // Too small: the background colour and nothing else.
    gfx::CBitmap bmp = Render(299, 400);
    EXPECT_EQ(Pixel(bmp, 150, 200), CTerravaneWnd::BACKGROUND_RGB);
    EXPECT_FALSE(m_pWnd->m_bPrepared);
    bmp = Render(300, 150);
    EXPECT_TRUE(m_pWnd->m_bPrepared);
    EXPECT_NE(Pixel(bmp, 150, 75), CTerravaneWnd::BACKGROUND_RGB);

    // No day map at all: logged once, the flags stay, nothing is drawn.
    CAppLog::Get().Clear();
    m_options.m_map.strFilename = (m_dir / "missing.jpg").string();
    m_options.m_map.nDefault = 9; // "NASA Blue Marble.jpg", not in the folder
    CTerravaneWnd wnd(m_options, &m_host);
    UseImages(wnd, m_dir / "nothing");
    for (int i = 0; i < 3; ++i) {
        const gfx::CBitmap b = RenderOnce(wnd, 600, 300);
        EXPECT_EQ(b.Pixels()[150 * 600 + 300], 0u); // untouched
        EXPECT_TRUE(wnd.m_bRecalc);
    }
    int nNoMap = 0;
    for (const std::string& s : CAppLog::Get().GetLines())
        nNoMap += s.find("CTerravaneWnd: No background bitmap") != std::string::npos;
    EXPECT_EQ(nNoMap, 1);
    // The choice is kept; each missing map says so once.
    EXPECT_TRUE(m_options.m_map.bCustom);
    const std::vector<std::string> astrMessages = wnd.TakeImageMessages();
    ASSERT_EQ(astrMessages.size(), 3u);
    EXPECT_NE(astrMessages[0].find("missing.jpg' - "), std::string::npos) << astrMessages[0];
    EXPECT_NE(astrMessages[1].find("NASA Blue Marble.jpg' - "), std::string::npos) << astrMessages[1];
    EXPECT_NE(astrMessages[2].find("BlackMarble.jpg' - "), std::string::npos) << astrMessages[2];
    EXPECT_TRUE(wnd.TakeImageMessages().empty());
}

// A map image that cannot be loaded says so in the loader's message, taken
// once after the paint, and the map draws all it can: a damaged or missing
// custom map gives way to the default map (the choice is kept, nothing is
// saved); a missing night-lights map leaves the shadow look, which needs
// only the map's size, in both looks.
TEST_F(MapWnd, ImagesThatCannotBeLoadedSaySoAndTheMapStillDraws)
{
    std::ofstream(m_dir / "damaged.png") << "\x89PNG\r\n\x1a\n and then nothing of a picture";
    std::filesystem::create_directories(m_dir / "nonight"); // the built-in day map only
    struct SCase {
        const char* pszName;
        const char* pszCustom; // the custom map (nullptr: none)
        bool bNoNightMap, bLights;
        const char* pszFile; // in the message
        const char* pszLast; // the message's last line
    } cases[] = {
        {"damaged custom map", "damaged.png", false, false, "damaged.png", "The default map is shown instead."},
        {"missing custom map", "gone.jpg", false, false, "gone.jpg", "The default map is shown instead."},
        {"no night map, shadow look", nullptr, true, false, "BlackMarble.jpg", "The night lights cannot be shown."},
        {"no night map, lights look", nullptr, true, true, "BlackMarble.jpg", "The night lights cannot be shown."},
    };
    for (const SCase& c : cases) {
        COptions options = m_options;
        options.m_standard.bGreyline = true;
        options.m_standard.bNightLights = c.bLights;
        options.m_map.bCustom = c.pszCustom != nullptr;
        options.m_map.strFilename = c.pszCustom ? (m_dir / c.pszCustom).string() : std::string();
        const int nChanges = options.m_nChanges;
        CTerravaneWnd wnd(options, &m_host);
        UseImages(wnd, c.bNoNightMap ? m_dir / "nonight" : m_dir);
        const gfx::CBitmap bmp = RenderOnce(wnd, 800, 400);
        EXPECT_TRUE(wnd.HasDayMap()) << c.pszName;
        EXPECT_EQ(wnd.HasNightMap(), !c.bNoNightMap) << c.pszName;
        EXPECT_TRUE(wnd.GetFrameBitmap()) << c.pszName;
        const uint32_t nCentre = bmp.Pixels()[200 * 800 + 400];
        EXPECT_NE(nCentre, 0u) << c.pszName << ": the map is not drawn";
        EXPECT_NE(nCentre & 0xFFFFFFu, CTerravaneWnd::BACKGROUND_RGB) << c.pszName;
        EXPECT_EQ(options.m_map.bCustom, c.pszCustom != nullptr) << c.pszName;
        EXPECT_EQ(options.m_nChanges, nChanges) << c.pszName << ": a choice was changed";
        const std::vector<std::string> astrMessages = wnd.TakeImageMessages();
        ASSERT_EQ(astrMessages.size(), 1u) << c.pszName;
        EXPECT_EQ(astrMessages[0].rfind("Failed to load file '", 0), 0u) << astrMessages[0];
        EXPECT_NE(astrMessages[0].find(std::string(c.pszFile) + "' - "), std::string::npos) << astrMessages[0];
        EXPECT_NE(astrMessages[0].find(std::string("\n\n") + c.pszLast), std::string::npos) << astrMessages[0];
        // Later paints say nothing again.
        wnd.m_bRecalc = true;
        RenderOnce(wnd, 800, 400);
        EXPECT_FALSE(wnd.HasImageMessages()) << c.pszName;
    }
}

TEST_F(MapWnd, DayMapChoiceTable)
{
    m_options.m_map.bCustom = false;
    for (int n : {0, 19, 20, 22, -1, 1000}) {
        m_options.m_map.nDefault = n;
        const CMapImageChoice c = m_pWnd->ChooseDayMap(false);
        EXPECT_FALSE(c.bResource) << n;
        EXPECT_EQ(c.strFile, "DefaultTerravaneNE1.jpg") << n;
    }
    m_options.m_map.nDefault = 17;
    EXPECT_EQ(m_pWnd->ChooseDayMap(false).nResourceId, 363u);
    m_options.m_map.nDefault = 18;
    EXPECT_EQ(m_pWnd->ChooseDayMap(false).nResourceId, 414u);
    m_options.m_map.nDefault = 9;
    EXPECT_EQ(m_pWnd->ChooseDayMap(false).strFile, "NASA Blue Marble.jpg");
    m_options.m_map.nDefault = 21;
    EXPECT_EQ(m_pWnd->ChooseDayMap(false).strFile, "Detailed_Physical_Green.jpg");
    // The reload fallback by family.
    struct Fb {
        int n;
        const char* psz;
    } fbs[] = {{1, "DefaultTerravaneNE2.jpg"}, {6, "DefaultTerravaneNE2.jpg"}, {2, "DefaultTerravaneNE3.jpg"},
               {7, "DefaultTerravaneNE3.jpg"}, {9, "DefaultTerravaneNE1.jpg"}, {17, "DefaultTerravaneNE1.jpg"}};
    for (const auto& f : fbs) {
        m_options.m_map.nDefault = f.n;
        EXPECT_EQ(m_pWnd->ChooseDayMap(true).strFile, f.psz) << f.n;
    }
    // A custom file that does not exist: the table entry, bCustom kept.
    m_options.m_map.bCustom = true;
    m_options.m_map.strFilename = (m_dir / "nope.jpg").string();
    m_options.m_map.nDefault = 9;
    EXPECT_EQ(m_pWnd->ChooseDayMap(false).strFile, "NASA Blue Marble.jpg");
    EXPECT_TRUE(m_options.m_map.bCustom);
}

TEST_F(MapWnd, ReloadFallsBackToTheFamilyDefault)
{
    Render(600, 300);
    ASSERT_TRUE(m_pWnd->HasDayMap());
    // A custom file that exists but cannot be decoded: the reload says so
    // and loads the family default (here the built-in day map stands in for
    // the unshipped default file when the program holds it); the choice is
    // kept.
    std::ofstream(m_dir / "broken.jpg") << "not a jpeg";
    m_options.m_map.strFilename = (m_dir / "broken.jpg").string();
    m_options.m_map.nDefault = 9;
    m_pWnd->m_bReloadMap = true;
    Render(600, 300);
    EXPECT_TRUE(m_options.m_map.bCustom);
    EXPECT_TRUE(m_pWnd->HasDayMap());
    EXPECT_FALSE(m_pWnd->m_bReloadMap);
    const std::vector<std::string> astrMessages = m_pWnd->TakeImageMessages();
    ASSERT_EQ(astrMessages.size(), 1u);
    EXPECT_NE(astrMessages[0].find("broken.jpg' - "), std::string::npos) << astrMessages[0];
}

// Large maps are scaled once into cached copies: drags (recalculations) and
// clock ticks never rescale them; a new zoom or size does.
TEST_F(MapWnd, ScaledCopiesAreMadeOnce)
{
    Render(800, 400);
    const int n0 = m_pWnd->GetDayMapScalings();
    for (int i = 0; i < 5; ++i) {
        m_pWnd->m_bRecalc = true;
        m_host.m_tNow += 1;
        Render(800, 400);
    }
    EXPECT_EQ(m_pWnd->GetDayMapScalings(), n0);
    Render(600, 300);
    EXPECT_EQ(m_pWnd->GetDayMapScalings(), n0 + 1);
}

// The maps decoded ahead (while the frame is built), from a file or from the
// program's built-in data, serve the first paint when they are of the same
// map at the same width; a prefetch for another size or another day map is
// dropped and the map decoded again. The picture is the same either way.
TEST_F(MapWnd, PrefetchedMapsServeTheFirstPaintOnlyWhenTheyFit)
{
    m_options.m_standard.bNightLights = true; // the night map's pixels are shown
    WriteJpeg(m_dir / "other.jpg", 720, 360, [](int x, int) { return x < 360 ? 0x2040C0u : 0xC04020u; });
    auto pixels = [](const gfx::CBitmap& bmp) {
        const gfx::SizeU sz = bmp.GetPixelSize();
        return std::vector<uint32_t>(bmp.Pixels(), bmp.Pixels() + static_cast<size_t>(sz.width) * sz.height);
    };
    struct Case {
        const char* pszName;
        float fWidth, fHeight; // the size the prefetch is told
        bool bBuiltinDayMap;   // the built-in day map (the shipped family default is not in the folder)
        bool bOtherDayMap;     // the day map is changed after the prefetch
        int nTaken;
    } cases[] = {
        {"the size of the first paint", 800.f, 400.f, false, false, 2},
        {"the built-in day map", 800.f, 400.f, true, false, 2},
        {"another size", 600.f, 300.f, false, false, 0},
        {"another day map", 800.f, 400.f, false, true, 1},
    };
    for (const Case& c : cases) {
        COptions options = m_options;
        options.m_map.bCustom = !c.bBuiltinDayMap;
        COptions prefetchOptions = options;
        CTerravaneWnd plain(options, &m_host);
        UseImages(plain, m_dir);
        CTerravaneWnd wnd(prefetchOptions, &m_host);
        UseImages(wnd, m_dir);
        wnd.PrefetchMaps({c.fWidth, c.fHeight}, 1.0f);
        if (c.bOtherDayMap)
            options.m_map.strFilename = prefetchOptions.m_map.strFilename = (m_dir / "other.jpg").string();
        const gfx::CBitmap expected = RenderOnce(plain, 800, 400);
        const gfx::CBitmap bmp = RenderOnce(wnd, 800, 400);
        EXPECT_EQ(wnd.GetPrefetchesTaken(), c.nTaken) << c.pszName;
        ASSERT_TRUE(wnd.HasDayMap() && wnd.HasNightMap()) << c.pszName;
        EXPECT_EQ(wnd.GetDayMapScalings(), 1) << c.pszName;
        EXPECT_TRUE(pixels(bmp) == pixels(expected)) << c.pszName;
    }
}

// The shadow look shows only the night map's size: the map is read but not
// decoded (not even ahead), and the frames equal those of a window that
// decoded it. The lights decode it when they come on; it goes again when
// they go off.
TEST_F(MapWnd, TheNightMapIsDecodedOnlyForTheLights)
{
    auto pixels = [](const gfx::CBitmap& bmp) {
        const gfx::SizeU sz = bmp.GetPixelSize();
        return std::vector<uint32_t>(bmp.Pixels(), bmp.Pixels() + static_cast<size_t>(sz.width) * sz.height);
    };
    CTerravaneWnd wnd(m_options, &m_host);
    UseImages(wnd, m_dir);
    wnd.PrefetchMaps({800.f, 400.f}, 1.0f);
    const gfx::CBitmap shadow = RenderOnce(wnd, 800, 400);
    EXPECT_EQ(wnd.GetPrefetchesTaken(), 1) << "the day map only";
    EXPECT_TRUE(wnd.HasNightMap());
    EXPECT_EQ(wnd.GetNightMapDecodes(), 0);

    // A window that decoded the night map (it started in the lights look)
    // shows the same shadow.
    COptions lights = m_options;
    lights.m_standard.bNightLights = true;
    CTerravaneWnd decoded(lights, &m_host);
    UseImages(decoded, m_dir);
    RenderOnce(decoded, 800, 400);
    EXPECT_EQ(decoded.GetNightMapDecodes(), 1);
    lights.m_standard.bNightLights = false;
    decoded.m_bRecalc = true;
    EXPECT_TRUE(pixels(RenderOnce(decoded, 800, 400)) == pixels(shadow));

    m_options.m_standard.bNightLights = true;
    wnd.m_bRecalc = true;
    const gfx::CBitmap lit = RenderOnce(wnd, 800, 400);
    EXPECT_EQ(wnd.GetNightMapDecodes(), 1);
    EXPECT_FALSE(pixels(lit) == pixels(shadow));
    lights.m_standard.bNightLights = true;
    decoded.m_bRecalc = true;
    EXPECT_TRUE(pixels(RenderOnce(decoded, 800, 400)) == pixels(lit));
    EXPECT_EQ(decoded.GetNightMapDecodes(), 2) << "its copy went with the lights";
}

// The first paint shows the wait cursor while it waits for a map to decode;
// maps decoded ahead that are ready leave nothing to wait for.
TEST_F(MapWnd, WaitCursorOnlyWhileAMapIsStillDecoding)
{
    m_options.m_standard.bNightLights = true;
    CTestHost hostPlain, hostAhead;
    CTerravaneWnd plain(m_options, &hostPlain);
    UseImages(plain, m_dir);
    RenderOnce(plain, 800, 400);
    EXPECT_EQ(hostPlain.m_nWaitCursors, 1);

    CTerravaneWnd ahead(m_options, &hostAhead);
    UseImages(ahead, m_dir);
    ahead.PrefetchMaps({800.f, 400.f}, 1.0f);
    ASSERT_TRUE(ahead.ArePrefetchesReady(tvtest::kMustComeMs));
    RenderOnce(ahead, 800, 400);
    EXPECT_EQ(ahead.GetPrefetchesTaken(), 2);
    EXPECT_TRUE(ahead.HasDayMap() && ahead.HasNightMap());
    EXPECT_EQ(hostAhead.m_nWaitCursors, 0);
}

// Work made ahead for the first paint is waited for once, when the first
// paint begins (before any map or layer is drawn).
TEST_F(MapWnd, TheFirstPaintWaitsOnceForWorkMadeAhead)
{
    int nCalls = 0;
    bool bMapAtCall = true;
    CTerravaneWnd wnd(m_options, &m_host);
    UseImages(wnd, m_dir);
    wnd.SetAwaitAhead([&] {
        ++nCalls;
        bMapAtCall = wnd.HasDayMap();
    });
    RenderOnce(wnd, 800, 400);
    RenderOnce(wnd, 800, 400);
    EXPECT_EQ(nCalls, 1);
    EXPECT_FALSE(bMapAtCall);
    EXPECT_TRUE(wnd.HasDayMap());
}

// Decodes started ahead by a window-less map window (or deferred and run on
// a thread of the caller's) serve the window that takes them over when they
// fit its first paint, and are dropped otherwise.
TEST_F(MapWnd, PrefetchesTakenOverServeOnlyWhenTheyFit)
{
    m_options.m_standard.bNightLights = true;
    for (const bool bDeferred : {false, true})
        for (const float fWidth : {800.f, 600.f}) {
            CTerravaneWnd ahead(m_options);
            UseImages(ahead, m_dir);
            ahead.PrefetchMaps({fWidth, fWidth / 2}, 1.0f, bDeferred);
            std::vector<std::function<void()>> afnDecodes = ahead.TakeDeferredDecodes();
            EXPECT_EQ(afnDecodes.size(), bDeferred ? 2u : 0u);
            CTerravaneWnd wnd(m_options, &m_host);
            UseImages(wnd, m_dir);
            wnd.AdoptPrefetches(ahead);
            std::thread decoder([&afnDecodes] {
                for (const std::function<void()>& fn : afnDecodes)
                    fn();
            });
            RenderOnce(wnd, 800, 400);
            decoder.join();
            EXPECT_EQ(wnd.GetPrefetchesTaken(), fWidth == 800.f ? 2 : 0) << fWidth;
            EXPECT_TRUE(wnd.HasDayMap() && wnd.HasNightMap()) << fWidth;
        }
}

// The window waits for a map's decode at most its limit: a decode held past
// it (a map decoded ahead whose decode is not run until after the paint) is
// not used, the message says so, and the built-in map is drawn. The late
// result, when it comes, goes nowhere.
TEST_F(MapWnd, ADecodeHeldPastTheWaitIsNotUsedAndTheMapStillDraws)
{
    CTerravaneWnd ahead(m_options);
    UseImages(ahead, m_dir);
    ahead.PrefetchMaps({800.f, 400.f}, 1.0f, true);
    std::vector<std::function<void()>> afnHeld = ahead.TakeDeferredDecodes();
    ASSERT_FALSE(afnHeld.empty());
    CTerravaneWnd wnd(m_options, &m_host);
    UseImages(wnd, m_dir);
    wnd.AdoptPrefetches(ahead);
    // The limit this test is about; the held decode cannot end within it
    // however busy the machine is (it runs only after the paint).
    wnd.SetImageWaitMs(1000);
    const gfx::CBitmap bmp = RenderOnce(wnd, 800, 400);
    EXPECT_TRUE(wnd.HasDayMap());
    EXPECT_NE(Pixel(bmp, 400, 200), kDay) << "the held map was drawn";
    EXPECT_NE(Pixel(bmp, 400, 200), CTerravaneWnd::BACKGROUND_RGB) << "no map was drawn";
    const std::vector<std::string> astrMessages = wnd.TakeImageMessages();
    ASSERT_EQ(astrMessages.size(), 1u);
    EXPECT_EQ(astrMessages[0], "Reading '" + (m_dir / "day.jpg").string() +
                                   "' took longer than 1 s; the image is not used\n\nThe default map is shown instead.");
    std::thread late([&afnHeld] {
        for (const std::function<void()>& fn : afnHeld)
            fn();
    });
    late.join();
    wnd.m_bRecalc = true;
    RenderOnce(wnd, 800, 400);
    EXPECT_FALSE(wnd.HasImageMessages());
}

// An opaque day map is copied into the composite and the background filled
// around it; a map with transparency is drawn over the background. Apart
// from the transparent corner the two composites are the same, whether the
// map lands pixel for pixel (whole map) or not (zoomed), in both looks.
TEST_F(MapWnd, OpaqueDayMapCopiedAsDrawingItGives)
{
    // Wider than the map's rectangle, so that its copy is made at that
    // width, and narrower, so that it is scaled up into the rectangle.
    for (const uint32_t W : {1920u, 480u}) {
        const uint32_t H = W / 2;
        SCOPED_TRACE("a map " + std::to_string(W) + " wide");
        std::vector<uint32_t> anPixels(size_t(W) * H);
        for (uint32_t y = 0; y < H; ++y)
            for (uint32_t x = 0; x < W; ++x)
                anPixels[size_t(y) * W + x] = 0xFF000000u | ((x * 255 / W) << 16) | ((y * 255 / H) << 8) | 0x40u;
        auto writeMap = [&](const char* pszName) {
            const gfx::CBitmap map = gfx::CBitmap::FromPixels(anPixels.data(), W, H);
            WriteFileAtomic(m_dir / pszName, gfx::EncodePng(map));
        };
        writeMap("opaque.png");
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 16; ++x)
                anPixels[size_t(y) * W + x] = 0; // a transparent top-left corner
        writeMap("corner.png");
        struct Case {
            int nZoom;
            bool bLights;
        } cases[] = {{100, false}, {100, true}, {300, true}};
        for (const Case& c : cases) {
            m_options.m_standard.nZoom = c.nZoom;
            m_options.m_standard.bNightLights = c.bLights;
            auto composite = [&](const char* pszMap) {
                m_options.m_map.strFilename = (m_dir / pszMap).string();
                m_pWnd = std::make_unique<CTerravaneWnd>(m_options, &m_host);
                UseImages(*m_pWnd, m_dir);
                Render(960, 540);
                const gfx::CBitmap& bmp = m_pWnd->GetCompositeBitmap();
                return std::vector<uint32_t>(bmp.Pixels(), bmp.Pixels() + size_t(960) * 540);
            };
            const std::vector<uint32_t> opaque = composite("opaque.png");
            const std::vector<uint32_t> corner = composite("corner.png");
            ASSERT_EQ(opaque.size(), corner.size());
            const float L = m_pWnd->m_rcMap.left, T = m_pWnd->m_rcMap.top;
            // The corner as drawn: scaled, and the linear sample's reach.
            const float fCorner = 16.0f * m_pWnd->m_rcMap.Width() / static_cast<float>(W) + 2.0f;
            int nDiffer = 0, nCorner = 0;
            for (int y = 0; y < 540; ++y)
                for (int x = 0; x < 960; ++x) {
                    const size_t i = size_t(y) * 960 + x;
                    const bool bInCorner = c.nZoom == 100 && x >= L && x < L + fCorner && y >= T && y < T + fCorner;
                    if (bInCorner)
                        nCorner += opaque[i] != corner[i];
                    else
                        nDiffer += opaque[i] != corner[i];
                }
            EXPECT_EQ(nDiffer, 0) << "zoom " << c.nZoom << (c.bLights ? " lights" : " shadow");
            if (c.nZoom == 100) {
                EXPECT_GT(nCorner, 0) << "the transparent corner shows"; // drawn, not copied
            }
        }
    }
}

// At 3840 x 2160 the 1440-pixel maps are scaled up to the map's width by a
// transform exact in 65536ths of a pixel, so the recalculation paints them
// (and copies its pictures) in bands of rows on the parallel team: the frame
// is the one a single thread draws, for both looks, centred on the Sun and
// zoomed. Unzoomed, the shadow (which reads no map pixels) is made at the
// map's own size and laid on one to one; the lights overlay keeps the night
// map's size.
TEST_F(MapWnd, RecalculationInBandsOnTheTeamEqualsOneThread)
{
    WriteColourfulMaps();
    struct Case {
        bool bLights;
        CMapCentre centre;
        int nZoom;
    } cases[] = {
        {true, ECentreMode::SubSolar, 100},
        {false, ECentreMode::SubSolar, 100},
        {false, CMapCentre::Longitude(175), 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bLights ? "lights" : "shadow") + ", zoom " + std::to_string(c.nZoom));
        m_options.m_standard.bNightLights = c.bLights;
        m_options.m_standard.centreLong = c.centre;
        m_options.m_standard.nZoom = c.nZoom;
        gfx::CBitmap aFrames[2];
        long nBanded = 0;
        for (int nThreads : {1, 2}) {
            gfx::SetParallelThreadCap(nThreads);
            m_pWnd = std::make_unique<CTerravaneWnd>(m_options, &m_host);
            UseImages(*m_pWnd, m_dir);
            const long nBefore = gfx::BandedBitmapPaints();
            aFrames[nThreads - 1] = Render(3840, 2160);
            nBanded = gfx::BandedBitmapPaints() - nBefore;
        }
        gfx::SetParallelThreadCap(0);
        EXPECT_GT(nBanded, 0);
        const gfx::BitmapDifference d = gfx::CompareBitmaps(aFrames[0], aFrames[1], 0);
        EXPECT_TRUE(d.bSameSize && d.nPixelsOverTolerance == 0) << d.nPixelsOverTolerance << " pixels differ";
        const gfx::SizeU overlay = m_pWnd->GetNightOverlay().GetPixelSize();
        if (c.bLights) {
            EXPECT_EQ(overlay.width, 1440u);
        } else if (c.nZoom == 100) {
            EXPECT_TRUE(overlay.width == static_cast<uint32_t>(m_pWnd->m_rcMap.Width()) &&
                        overlay.height == static_cast<uint32_t>(m_pWnd->m_rcMap.Height()))
                << overlay.width << " x " << overlay.height;
        }
    }
}

// A map is decoded straight to the width the view needs: no copy at its
// whole size, one decode per width, and the same pixels as the whole map
// scaled down. PNG maps likewise, and at the whole size they are read
// straight into the bitmap.
TEST(MapSource, DecodesStraightToTheViewWidthAsTheWholeMapScaledDown)
{
    const auto dir = tvtest::MakeTempDir("mapsource");
    // Sharp tiles: any softening of the edges would show.
    auto tiles = [](int x, int y) { return ((x / 30 + y / 30) % 2) ? 0xF0E020u : 0x102080u; };
    WriteJpeg(dir / "map.jpg", 1440, 720, tiles);
    gfx::CBitmap tilePicture = gfx::CBitmap::Create(1440, 720);
    for (int y = 0; y < 720; ++y)
        for (int x = 0; x < 1440; ++x)
            tilePicture.Pixels()[y * 1440 + x] = 0xFF000000u | tiles(x, y);
    tilePicture.MarkDirty();
    ASSERT_TRUE(WriteFileAtomic(dir / "map.png", gfx::EncodePng(tilePicture)));
    for (const char* pszFile : {"map.jpg", "map.png"}) {
        std::string strBytes, strError;
        ASSERT_TRUE(ReadFileBytes(dir / pszFile, strBytes));
        const gfx::CBitmap whole = gfx::DecodeImage(strBytes, 0, 0, &strError);
        ASSERT_TRUE(whole) << strError;
        CLoadImageFile loader;
        ASSERT_TRUE(loader.LoadFromFile(dir / pszFile));
        CMapSource map;
        ASSERT_TRUE(map.Load(loader, 700, &strError)) << strError;
        EXPECT_FALSE(loader.IsLoaded()) << "the bytes move into the map";
        EXPECT_EQ(map.GetSize().width, 1440u);
        EXPECT_EQ(map.GetSize().height, 720u);
        const gfx::CBitmap small = map.GetScaled(700);
        EXPECT_EQ(small.GetPixelSize().width, 700u);
        EXPECT_EQ(small.GetPixelSize().height, 350u);
        EXPECT_EQ(gfx::CompareBitmaps(small, gfx::ScaleBitmap(whole, 700, 350), 0).nPixelsOverTolerance, 0u) << pszFile;
        EXPECT_EQ(map.GetBuilds(), 1);
        map.GetScaled(700);
        EXPECT_EQ(map.GetBuilds(), 1);
        // Wider than the map: the whole map, no wider.
        const gfx::CBitmap big = map.GetScaled(5000);
        EXPECT_EQ(map.GetBuilds(), 2);
        EXPECT_EQ(big.GetPixelSize().width, 1440u);
        EXPECT_EQ(gfx::CompareBitmaps(big, whole, 0).nPixelsOverTolerance, 0u) << pszFile;
    }
}

TEST_F(MapWnd, PeriodicRecalculationOnlyForTimeDependentLayers)
{
    m_options.m_standard.bGreyline = false;
    m_options.m_standard.bBorders = true;
    m_options.m_standard.bClock = true;
    m_options.m_stations.bEnable = false;
    m_options.m_standard.bTimezones = false;
    m_options.m_standard.bMoon = false;
    m_options.m_moon.bFootprint = false;
    m_options.m_standard.bSubLunar = false;
    m_options.m_standard.bSubSolar = false;
    m_options.m_standard.centreLong = CMapCentre::Longitude(30);
    Render(800, 400);
    const int64_t t0 = m_pWnd->m_tLastRecalc;
    m_host.m_tNow += 25;
    Render(800, 400);
    EXPECT_EQ(m_pWnd->m_tLastRecalc, t0);
    m_options.m_standard.bSubSolar = true;
    Render(800, 400);
    EXPECT_EQ(m_pWnd->m_tLastRecalc, m_host.m_tNow);
    m_host.m_tNow += 19;
    Render(800, 400);
    EXPECT_EQ(m_pWnd->m_tLastRecalc, m_host.m_tNow - 19);
    m_host.m_tNow += 1;
    Render(800, 400);
    EXPECT_EQ(m_pWnd->m_tLastRecalc, m_host.m_tNow);

    // Sun-centre mode: at most every 10 s of displayed time; Moon mode every paint.
    m_options.m_standard.bSubSolar = false;
    m_options.m_standard.centreLong = ECentreMode::SubSolar;
    m_pWnd->m_bRecalc = true;
    Render(800, 400);
    const int64_t t1 = m_pWnd->m_tLastRecalc;
    m_host.m_tNow += 5;
    Render(800, 400);
    EXPECT_EQ(m_pWnd->m_tLastRecalc, t1);
    m_host.m_tNow += 5;
    Render(800, 400);
    EXPECT_EQ(m_pWnd->m_tLastRecalc, t1 + 10);
    m_options.m_standard.centreLong = ECentreMode::Moon;
    Render(800, 400);
    m_host.m_tNow += 1;
    Render(800, 400);
    EXPECT_EQ(m_pWnd->m_tLastRecalc, m_host.m_tNow);
}

// While a pop-up is open the recalculation and redraw passes wait (the last
// pictures are shown), for at most ten displayed seconds; the first paint
// after it closed does them. A window whose pictures no longer fit its size
// does them at once.
TEST_F(MapWnd, PassesWaitWhileAPopupIsOpen)
{
    Render(800, 400);
    ASSERT_TRUE(m_pWnd->GetFrameBitmap());
    const int64_t t0 = m_pWnd->m_tLastRecalc;
    m_host.m_bPopup = true;
    m_host.m_tNow += 25; // the greyline's recalculation falls due
    Render(800, 400);
    EXPECT_TRUE(m_pWnd->m_bPassesHeld);
    EXPECT_TRUE(m_pWnd->m_bRecalc);
    EXPECT_EQ(m_pWnd->m_tLastRecalc, t0);
    m_host.m_tNow += 5;
    Render(800, 400);
    EXPECT_EQ(m_pWnd->m_tLastRecalc, t0) << "still held";
    m_host.m_tNow += 6; // held for more than ten seconds
    Render(800, 400);
    EXPECT_FALSE(m_pWnd->m_bPassesHeld);
    EXPECT_EQ(m_pWnd->m_tLastRecalc, m_host.m_tNow);

    const int64_t t1 = m_pWnd->m_tLastRecalc;
    m_host.m_tNow += 25;
    Render(800, 400);
    EXPECT_TRUE(m_pWnd->m_bPassesHeld);
    m_host.m_bPopup = false; // closed
    Render(800, 400);
    EXPECT_FALSE(m_pWnd->m_bPassesHeld);
    EXPECT_EQ(m_pWnd->m_tLastRecalc, m_host.m_tNow);
    EXPECT_GT(m_pWnd->m_tLastRecalc, t1);

    m_host.m_bPopup = true;
    Render(900, 400); // a new size: nothing fitting to show
    EXPECT_FALSE(m_pWnd->m_bPassesHeld);
    EXPECT_EQ(m_pWnd->GetFrameBitmap().GetSize().width, 900.f);
}

// The composite is released once no pass has used it for two displayed
// seconds (the frame stays on show); a later redraw pass, a shift of the
// centre, recalculates first and shows what a kept composite would give.
TEST_F(MapWnd, AnUnusedCompositeIsReleasedAndMadeAgainForARedraw)
{
    m_options.m_standard.bGreylines = true;
    m_options.m_standard.centreLong = CMapCentre::Longitude(30);
    m_pWnd->m_bUseOffsetTime = true; // the picture keeps its time while the clock runs
    m_pWnd->m_tOffsetTime = m_host.m_tNow;
    Render(800, 400);
    const int64_t t0 = m_pWnd->m_tLastRecalc;
    ASSERT_TRUE(m_pWnd->GetCompositeBitmap());
    m_host.m_tNow += 1;
    Render(800, 400);
    EXPECT_TRUE(m_pWnd->GetCompositeBitmap()) << "used a second ago";
    m_host.m_tNow += 1;
    const gfx::CBitmap shown = Render(800, 400);
    EXPECT_FALSE(m_pWnd->GetCompositeBitmap());
    EXPECT_TRUE(m_pWnd->GetFrameBitmap());
    EXPECT_EQ(m_pWnd->m_tLastRecalc, t0) << "a paint without passes does not recalculate";

    // A paint while a pop-up is open still shows the last frame.
    m_host.m_bPopup = true;
    m_options.m_standard.centreLong = CMapCentre::Longitude(-60);
    m_pWnd->m_bRedraw = true;
    const gfx::BitmapDifference dHeld = gfx::CompareBitmaps(Render(800, 400), shown, 0);
    EXPECT_TRUE(dHeld.bSameSize && dHeld.nPixelsOverTolerance == 0);
    EXPECT_TRUE(m_pWnd->m_bPassesHeld);
    m_host.m_bPopup = false;
    const gfx::CBitmap shifted = Render(800, 400);
    EXPECT_TRUE(m_pWnd->GetCompositeBitmap());
    EXPECT_EQ(m_pWnd->m_tLastRecalc, m_host.m_tNow);

    // The same window that kept its composite shows the same shift.
    CTerravaneWnd kept(m_options, &m_host);
    UseImages(kept, m_dir);
    kept.m_bUseOffsetTime = true;
    kept.m_tOffsetTime = m_pWnd->m_tOffsetTime;
    m_options.m_standard.centreLong = CMapCentre::Longitude(30);
    RenderOnce(kept, 800, 400);
    m_options.m_standard.centreLong = CMapCentre::Longitude(-60);
    kept.m_bRedraw = true;
    const int64_t tKept = kept.m_tLastRecalc;
    const gfx::CBitmap reference = RenderOnce(kept, 800, 400);
    EXPECT_EQ(kept.m_tLastRecalc, tKept) << "a shift alone only redraws";
    const gfx::BitmapDifference d = gfx::CompareBitmaps(shifted, reference, 0);
    EXPECT_TRUE(d.bSameSize && d.nPixelsOverTolerance == 0) << d.nPixelsOverTolerance;
}

// Zoomed across the date line the day map's two segments and the night
// overlay line up: a day map whose red channel encodes the longitude shows
// the longitudes where the point mapping puts them.
TEST_F(MapWnd, ZoomedAcrossTheDateLine)
{
    WriteJpeg(m_dir / "lon.jpg", 1440, 720, [](int x, int) {
        const uint32_t r = static_cast<uint32_t>(x * 255 / 1439);
        return (r << 16) | 0x008000u;
    });
    m_options.m_map.strFilename = (m_dir / "lon.jpg").string();
    m_options.m_standard.bGreyline = false;
    m_options.m_standard.nZoom = 200;
    m_options.m_standard.centreLong = CMapCentre::Longitude(170);
    const gfx::CBitmap bmp = Render(1444, 724);
    SavePng(bmp, "map_zoom200_centre170.png");
    ASSERT_EQ(m_pWnd->m_viewport.nSegments, 2);
    for (double lon : {100.0, 150.0, 179.0, -179.0, -150.0, -110.0}) {
        float x, y;
        ASSERT_TRUE(m_pWnd->MapPoint(lon, 10.0, true, x, y)) << lon;
        const int r = static_cast<int>((Pixel(bmp, x, y) >> 16) & 0xFF);
        EXPECT_NEAR(r, (lon + 180.0) / 360.0 * 255.0, 6.0) << lon;
    }
    // With night shading on, the overlay is drawn in the same two segments.
    m_options.m_standard.bGreyline = true;
    m_pWnd->m_bRecalc = true;
    const gfx::CBitmap shaded = Render(1444, 724);
    SavePng(shaded, "map_zoom200_centre170_shaded.png");
}

TEST_F(MapWnd, MouseDragWheelAndTimers)
{
    m_options.m_standard.nZoom = 400;
    m_options.m_mouse.bEnable = true;
    Render(1000, 500);
    CTerravaneWnd& w = *m_pWnd;
    // A drag inside the map pans; the release folds it into the saved pan.
    EXPECT_TRUE(w.OnLButtonDown(500, 250, false));
    w.OnMouseMove(600, 250, true, false);
    EXPECT_TRUE(w.m_bRecalc);
    EXPECT_NEAR(m_options.m_drag.dLon, -100.0 / w.m_rcMap.Width() * 360.0 * 0.25, 1e-9);
    // The pan in progress is not a change of the layout; its end is.
    const int nChangesInDrag = m_options.m_nChanges;
    w.OnMouseMove(620, 250, true, false);
    EXPECT_EQ(m_options.m_nChanges, nChangesInDrag);
    w.OnMouseMove(600, 250, true, false);
    w.OnLButtonUp(600, 250, false);
    EXPECT_GT(m_options.m_nChanges, nChangesInDrag);
    EXPECT_EQ(m_options.m_drag.dLon, 0.0);
    EXPECT_NEAR(m_options.m_scroll.dLon, -100.0 / w.m_rcMap.Width() * 90.0, 1e-9);
    // Timer 100 is armed at 5 ms by a move; its stages follow.
    EXPECT_NE(std::find(m_host.m_aTimers.begin(), m_host.m_aTimers.end(), std::make_pair(100, 5)),
              m_host.m_aTimers.end());
    w.OnTimer(100);
    EXPECT_TRUE(w.m_bCursorActive);
    EXPECT_FALSE(w.m_bCursorFaded);
    w.OnTimer(101);
    EXPECT_TRUE(w.m_bCursorFaded);
    EXPECT_FALSE(w.m_bCursorHidden);
    w.OnTimer(102);
    EXPECT_TRUE(w.m_bCursorHidden);
    // Wheel: one notch one step of the zoom table, written to the options
    // (and the sliders told); Shift five; half a notch none, two halves one;
    // step 0 stays 0 and still redraws.
    const auto steps = GetZoomPercentSteps();
    m_options.m_standard.nZoom = steps[10];
    w.OnMouseWheel(120, false);
    EXPECT_EQ(m_options.m_standard.nZoom, steps[11]);
    EXPECT_EQ(m_host.m_nZoomChanges, 1);
    w.OnMouseWheel(-120, true);
    EXPECT_EQ(m_options.m_standard.nZoom, steps[6]);
    w.OnMouseWheel(60, false);
    EXPECT_EQ(m_options.m_standard.nZoom, steps[6]);
    w.OnMouseWheel(60, false);
    EXPECT_EQ(m_options.m_standard.nZoom, steps[7]);
    m_options.m_standard.nZoom = steps[0];
    w.m_bRecalc = false;
    const int nChanges = m_host.m_nZoomChanges;
    w.OnMouseWheel(-120, false);
    EXPECT_EQ(m_options.m_standard.nZoom, steps[0]);
    EXPECT_TRUE(w.m_bRecalc);
    EXPECT_EQ(m_host.m_nZoomChanges, nChanges + 1);
    // "+" and "-" run the same command: a zoom between two steps goes from
    // the nearest one.
    ASSERT_GT(steps[61] - steps[60], 4);
    m_options.m_standard.nZoom = steps[60] + 1;
    w.StepZoom(+1);
    EXPECT_EQ(m_options.m_standard.nZoom, steps[61]);
    // Azimuthal: the range; at its last step a step up changes nothing.
    m_options.m_map.nProjection = 1;
    m_options.m_gc.nZoom = GetRangePercentSteps().back();
    const int nAtEnd = m_host.m_nZoomChanges;
    w.OnMouseWheel(120, false);
    EXPECT_EQ(m_options.m_gc.nZoom, 1000);
    EXPECT_EQ(m_host.m_nZoomChanges, nAtEnd);
    w.OnMouseWheel(-120, false);
    EXPECT_EQ(m_options.m_gc.nZoom, 950);
    w.OnLButtonDblClk();
    m_options.m_map.nProjection = 0;
    w.OnLButtonDblClk();
    EXPECT_EQ(m_host.m_anFrameCommands, (std::vector<int>{CTerravaneWnd::ID_STANDARD, CTerravaneWnd::ID_GREAT_CIRCLE}));
    // A drag that leaves the window keeps its latitude pan, limited to 90.
    m_options.m_standard.nZoom = 400;
    m_options.m_scroll.dLat = 80.0;
    w.OnLButtonDown(500, 100, false);
    w.OnMouseMove(500, 400, true, false);
    w.OnMouseLeave();
    EXPECT_EQ(m_options.m_scroll.dLat, 90.0);
    EXPECT_FALSE(w.m_bDragging);
    // "Terravane::nMsgRedraw" with 0 changes nothing.
    w.m_bRecalc = false;
    const int nInv = m_host.m_nInvalidates;
    w.OnRedraw(0);
    EXPECT_FALSE(w.m_bRecalc);
    EXPECT_EQ(m_host.m_nInvalidates, nInv);
    w.OnRedraw(1);
    EXPECT_TRUE(w.m_bRecalc);
}

// A fresh layout centred on the Sun in December (the Sun far south of the
// home point's latitude), zoomed to the middle of the table: the first drag
// pans by the dragged pixels, the view does not jump to home's latitude.
TEST_F(MapWnd, TheFirstDragAfterAZoomPansByTheDraggedPixels)
{
    m_host.m_tNow = Utc(2026, 12, 13, 12, 0);
    m_options.m_standard.centreLong = ECentreMode::SubSolar;
    m_options.m_standard.nZoom = GetZoomPercentSteps()[GetZoomPercentSteps().size() / 2];
    Render(1444, 724);
    CTerravaneWnd& w = *m_pWnd;
    const double dLatBefore = w.m_viewport.dCentreLat;
    const double dLonBefore = w.m_viewport.dCentreLon;
    const double dDegPerPixel = w.m_viewport.dLonSpan / w.m_rcView.Width();
    ASSERT_LT(dLatBefore, 0.0) << "the December Sun is south";
    ASSERT_TRUE(w.OnLButtonDown(600, 360, false));
    w.OnMouseMove(700, 360, true, false);
    w.OnMouseMove(800, 360, true, false);
    Render(1444, 724);
    EXPECT_NEAR(w.m_viewport.dCentreLat, dLatBefore, 0.5) << "no jump north during the drag";
    w.OnLButtonUp(800, 360, false);
    Render(1444, 724);
    EXPECT_NEAR(w.m_viewport.dCentreLat, dLatBefore, 0.5) << "no jump north after the drag";
    EXPECT_NEAR(WrapLongitude180(dLonBefore - w.m_viewport.dCentreLon), 200 * dDegPerPixel, 0.05);
}

TEST_F(MapWnd, RotatorFromTheCursorUsesHome)
{
    Render(1444, 724);
    CTerravaneWnd& w = *m_pWnd;
    m_options.m_home.dLat = 0.0;
    m_options.m_home.dLon = 0.0;
    m_options.m_centre.dLat = 60.0; // must not matter
    m_options.m_centre.dLon = 100.0;
    // Without a rotator a Shift click does nothing and the right button opens the menu.
    w.OnLButtonUp(2 + 720 + 360, 2 + 360, true);
    EXPECT_TRUE(m_host.m_adBearings.empty());
    EXPECT_TRUE(w.OnRButtonUp(100, 100, true));
    m_host.m_bRotator = true;
    // A point due east of home on the equator: bearing 90; the long path 270.
    w.OnLButtonUp(2 + 720 + 360, 2 + 360, true);
    EXPECT_FALSE(w.OnRButtonUp(2 + 720 + 360, 2 + 360, true));
    ASSERT_EQ(m_host.m_adBearings.size(), 2u);
    EXPECT_NEAR(m_host.m_adBearings[0], 90.0, 0.01);
    EXPECT_NEAR(m_host.m_adBearings[1], 270.0, 0.01);
}

TEST_F(MapWnd, PathPointsInTheSharedWorkArrays)
{
    std::vector<float> dist(3000);
    for (size_t i = 0; i < dist.size(); ++i)
        dist[i] = static_cast<float>(i) * 10.0f;
    const float* pLat = nullptr;
    const float* pLon = nullptr;
    m_pWnd->CalcPathPoints(dist.data(), 3000, 0.0, 170.0, 90.0, &pLat, &pLon);
    ASSERT_NE(pLat, nullptr);
    EXPECT_NEAR(pLat[0], 0.0f, 1e-5);
    EXPECT_NEAR(pLon[0], 170.0f, 1e-4);
    // Due east along the equator: 14990 km is 134.7 degrees, so the point
    // lies at 304.7 (not wrapped into -180..180).
    EXPECT_NEAR(pLon[1499], 170.0f + 14990.0f / 6378.0f * 57.29578f, 0.05f);
    EXPECT_NEAR(pLat[1499], 0.0f, 1e-3);
}

TEST_F(MapWnd, TimeZoneIndex)
{
    m_pWnd->BuildTimeZoneIndex();
    ASSERT_GT(m_pWnd->m_aTimeZones.size(), 100u);
    const tz::WindowsZone* pZone = m_pWnd->FindTimeZone("GMT Standard Time");
    ASSERT_NE(pZone, nullptr);
    EXPECT_EQ(pZone->strIanaId, "Europe/London");
    const int i = m_pWnd->m_mapTimeZoneDisplays.at(pZone->strDisplay);
    EXPECT_EQ(m_pWnd->m_aTimeZones[static_cast<size_t>(i)].strKey, "GMT Standard Time");
    EXPECT_EQ(m_pWnd->FindTimeZone("No Such Standard Time"), nullptr);
}

TEST_F(MapWnd, FullScreenIconSize)
{
    struct Case {
        int w;
        float s;
    } cases[] = {{1600, 32}, {700, 16}, {3000, 48}};
    m_options.m_bFullScreen = true;
    for (const auto& c : cases) {
        m_pWnd->m_bMouseInside = true;
        m_pWnd->m_bShowFullScreenIcon = true;
        Render(c.w, 600);
        EXPECT_TRUE(m_pWnd->m_bFullScreenIconShown) << c.w;
        EXPECT_FLOAT_EQ(m_pWnd->m_rcFullScreenIcon.Width(), c.s) << c.w;
        EXPECT_FLOAT_EQ(m_pWnd->m_rcFullScreenIcon.top + c.s / 2, 600.0f / 8) << c.w;
    }
    // A click on the icon leaves full screen and does not end a pan.
    const CMapRect rc = m_pWnd->m_rcFullScreenIcon;
    m_pWnd->OnLButtonUp(static_cast<int>(rc.left + 2), static_cast<int>(rc.top + 2), false);
    EXPECT_EQ(m_host.m_anFrameCommands, std::vector<int>{CTerravaneWnd::ID_FULLSCREEN});
}

// The timing trace names each layer call of a pass with its milliseconds,
// the built-in steps and the installed slots alike, and says nothing when off.
TEST_F(MapWnd, LayerTimingTraceNamesEachLayerCall)
{
    m_options.m_standard.bClock = true;
    int nClockCalls = 0;
    m_pWnd->SetFrameLayer(EFrameLayer::Clock,
                          [&](CTerravaneWnd&, gfx::CRenderTarget&, gfx::CRenderTarget&) { ++nClockCalls; });
    m_pWnd->SetBackgroundLayer(EBackgroundLayer::Borders,
                               [](CTerravaneWnd&, gfx::CRenderTarget&, gfx::CRenderTarget&) {});
    m_options.m_standard.bBorders = true;
    auto traced = [] {
        std::vector<std::string> a;
        for (const std::string& str : CAppLog::Get().GetLines())
            if (const size_t n = str.find("Map layer "); n != std::string::npos) a.push_back(str.substr(n));
        return a;
    };
    auto has = [](const std::vector<std::string>& a, const std::string& strLayer) {
        for (const std::string& str : a)
            if (str.rfind("Map layer " + strLayer + ": ", 0) == 0 && str.find(" ms") != std::string::npos) return true;
        return false;
    };

    CLayerTrace::SetEnabled(false);
    CAppLog::Get().Clear();
    Render(400, 200);
    EXPECT_EQ(nClockCalls, 1);
    EXPECT_TRUE(traced().empty());

    CLayerTrace::SetEnabled(true);
    m_pWnd->m_bRecalc = true;
    Render(400, 200);
    CLayerTrace::SetEnabled(false);
    const std::vector<std::string> a = traced();
    for (const char* pszLayer : {"DayMap", "NightShading", "Borders", "ShiftComposite", "HomeMarker", "Frame", "Clock"})
        EXPECT_TRUE(has(a, pszLayer)) << pszLayer;
    EXPECT_FALSE(has(a, "Satellites")); // no slot filled, nothing to time
}

TEST(MapImages, BuiltinDayMapAndIcons)
{
    CLoadImageFile loader;
    std::string strError;
    if (loader.LoadFromResource(363)) {
        const gfx::CBitmap map = LoadImageBitmap(loader, true, kMaxMapSide, &strError);
        ASSERT_TRUE(map) << strError;
        const gfx::SizeU sz = map.GetPixelSize();
        EXPECT_EQ(sz.width, 2 * sz.height);
    }
    EXPECT_FALSE(loader.LoadFromResource(999));
    for (unsigned id : {331u, 347u, 348u, 351u, 367u}) {
        const gfx::CBitmap icon = DrawIconBitmap(id, 64, 64);
        ASSERT_TRUE(icon) << id;
        WriteFileAtomic(tvtest::OutputDir() / ("icon_" + std::to_string(id) + ".png"), gfx::EncodePng(icon));
    }
    EXPECT_FALSE(DrawIconBitmap(12345, 64, 64));
}

// The shipped maps at the solstices and an equinox, kept as PNGs for a
// person to look at; also zoomed in across the date line.
TEST(MapWndShipped, RendersWithTheShippedMaps)
{
    const char* pszBin = std::getenv("TV_BIN_DIR");
    if (!pszBin || !std::filesystem::exists(std::filesystem::path(pszBin) / "BlackMarble.jpg"))
        GTEST_SKIP() << "the shipped maps are not in the program folder";
    COptions options;
    options.SetDefaults(true);
    options.m_nLayout = 1;
    options.m_standard.bGreyline = true;
    options.m_standard.bGreylines = true;
    options.m_standard.bNightLights = true;
    options.m_standard.centreLong = CMapCentre::Longitude(0);
    CTestHost host;
    struct Case {
        int64_t t;
        int nZoom;
        CMapCentre centre;
        const char* pszName;
    } cases[] = {
        {Utc(2026, 6, 21, 12, 0), 100, CMapCentre::Longitude(0), "shipped_june_1200.png"},
        {Utc(2026, 12, 21, 0, 0), 100, CMapCentre::Longitude(0), "shipped_dec_0000.png"},
        {Utc(2026, 3, 20, 18, 0), 100, ECentreMode::SubSolar, "shipped_march_1800_suncentre.png"},
        {Utc(2026, 3, 20, 6, 0), 300, CMapCentre::Longitude(175), "shipped_march_0600_zoom300_dateline.png"},
    };
    for (const auto& c : cases) {
        host.m_tNow = c.t;
        options.m_standard.nZoom = c.nZoom;
        options.m_standard.centreLong = c.centre;
        CTerravaneWnd wnd(options, &host);
        UseImages(wnd, pszBin);
        const gfx::CBitmap bmp = RenderOnce(wnd, 1280, 720);
        ASSERT_TRUE(wnd.HasDayMap()) << c.pszName;
        ASSERT_TRUE(wnd.HasNightMap()) << c.pszName;
        WriteFileAtomic(tvtest::OutputDir() / c.pszName, gfx::EncodePng(bmp));
    }
}

// A single frame recalculates straight into the output where its pixels are
// at hand (no composite), makes the night overlay over the night map's own
// pixels and shifts the map in place: the very picture the live window draws
// through its composite, at the program's sizes, odd ones and 4K (the maps
// then drawn larger than they are), in both looks with the greylines,
// shifted and not, on a cleared or a coloured target. A shifted map whose
// edges fall between pixels (odd widths) goes through the composite.
TEST_F(MapWnd, SingleFrameInTheTargetEqualsTheLiveFrame)
{
    WriteColourfulMaps();
    struct Case {
        int w, h;
        bool bLights;
        CMapCentre centre;
        int nZoom;
        bool bInTarget;
    } cases[] = {
        {1920, 1080, true, ECentreMode::SubSolar, 100, true},
        {1920, 1080, false, ECentreMode::SubSolar, 100, true},
        {3840, 2160, true, ECentreMode::SubSolar, 100, true},
        {3840, 2160, false, CMapCentre::Longitude(-120), 100, true},
        {1284, 563, true, CMapCentre::Longitude(33), 100, true},
        {1001, 563, true, CMapCentre::Longitude(33), 100, false},
        {777, 601, false, ECentreMode::SubSolar, 100, false},
        {1003, 517, true, CMapCentre::Longitude(0), 100, true},
        {1280, 720, true, CMapCentre::Longitude(175), 300, true},
    };
    m_host.m_tNow = Utc(2026, 12, 21, 17, 30);
    for (const Case& c : cases) {
        m_options.m_standard.bNightLights = c.bLights;
        m_options.m_standard.centreLong = c.centre;
        m_options.m_standard.nZoom = c.nZoom;
        m_pWnd = std::make_unique<CTerravaneWnd>(m_options, &m_host);
        UseImages(*m_pWnd, m_dir);
        const gfx::CBitmap live = Render(c.w, c.h);
        ASSERT_TRUE(m_pWnd->GetCompositeBitmap());
        EXPECT_EQ(m_pWnd->GetRecalculationsInTarget(), 0);
        CTerravaneWnd single(m_options, &m_host);
        UseImages(single, m_dir);
        single.SetSingleFrame(true);
        const std::string strCase = std::to_string(c.w) + " x " + std::to_string(c.h) +
                                    (c.bLights ? " lights" : " shadow") + " zoom " + std::to_string(c.nZoom);
        for (const bool bCleared : {false, true}) {
            gfx::CBitmap frame = gfx::CBitmap::Create(static_cast<uint32_t>(c.w), static_cast<uint32_t>(c.h));
            gfx::CRenderTarget rt(frame);
            rt.BeginDraw();
            if (!bCleared) rt.Clear(gfx::ColorFromRGB(255, 0, 255));
            single.OnDraw2D(rt);
            rt.EndDraw();
            const gfx::BitmapDifference d = gfx::CompareBitmaps(frame, live, 0);
            EXPECT_TRUE(d.bSameSize && d.nPixelsOverTolerance == 0)
                << strCase << (bCleared ? " cleared" : " coloured") << ": " << d.nPixelsOverTolerance
                << " pixels differ";
            EXPECT_FALSE(single.GetCompositeBitmap() || single.GetNightOverlay());
        }
        EXPECT_EQ(single.GetRecalculationsInTarget(), c.bInTarget ? 2 : 0) << strCase;
    }
}

// Whole frames of the window (night lights or shadow, the greylines, centred
// on the Sun or zoomed across the date line), live or single, stay as the
// committed references show them, within the test card's tolerance: the
// speed work on the passes must not change what the map shows.
// TV_UPDATE_REFERENCE=1 rewrites the references.
TEST_F(MapWnd, FramesMatchTheReferencePictures)
{
    WriteColourfulMaps();
    m_options.m_home.nHomeMarker = 0;
    struct Case {
        const char* pszName;
        int64_t t;
        bool bLights;
        CMapCentre centre;
        int nZoom;
    } cases[] = {
        {"frame_lights_june_suncentre.png", Utc(2026, 6, 21, 12, 0), true, ECentreMode::SubSolar, 100},
        {"frame_shadow_march_zoom300_dateline.png", Utc(2026, 3, 20, 6, 0), false, CMapCentre::Longitude(175), 300},
        {"frame_lights_dec_centre_-120.png", Utc(2026, 12, 21, 17, 30), true, CMapCentre::Longitude(-120), 100},
    };
    for (const Case& c : cases) {
        m_host.m_tNow = c.t;
        m_options.m_standard.bNightLights = c.bLights;
        m_options.m_standard.centreLong = c.centre;
        m_options.m_standard.nZoom = c.nZoom;
        m_pWnd = std::make_unique<CTerravaneWnd>(m_options, &m_host);
        UseImages(*m_pWnd, m_dir);
        const gfx::CBitmap frame = Render(960, 540);
        EXPECT_TRUE(m_pWnd->GetCompositeBitmap() && m_pWnd->GetFrameBitmap() && m_pWnd->GetNightOverlay());
        // A single-frame window draws the very same picture, holding none of
        // the passes' pictures afterwards (its maps stay loaded); its next
        // paint makes them all again.
        CTerravaneWnd single(m_options, &m_host);
        UseImages(single, m_dir);
        single.SetSingleFrame(true);
        for (int nPaint = 0; nPaint < 2; ++nPaint) {
            const gfx::BitmapDifference dSingle = gfx::CompareBitmaps(RenderOnce(single, 960, 540), frame, 0);
            EXPECT_TRUE(dSingle.bSameSize && dSingle.nPixelsOverTolerance == 0)
                << c.pszName << " single frame, paint " << nPaint << ": " << dSingle.nPixelsOverTolerance;
            EXPECT_FALSE(single.GetCompositeBitmap() || single.GetFrameBitmap() || single.GetNightOverlay());
            EXPECT_TRUE(single.HasDayMap() && single.HasNightMap());
        }
        EXPECT_EQ(single.GetGreylineLayerBuilds(), 2);
        const auto reference = tvtest::DataDir() / "mapwnd" / c.pszName;
        if (const char* p = std::getenv("TV_UPDATE_REFERENCE"); p && *p == '1') {
            WriteFileAtomic(reference, gfx::EncodePng(frame));
            continue;
        }
        const gfx::CBitmap expected = gfx::LoadPngFile(reference);
        ASSERT_TRUE(expected) << "missing reference " << reference;
        const gfx::BitmapDifference d = gfx::CompareBitmaps(frame, expected, 24);
        const bool bOk = d.bSameSize && d.nPixelsOverTolerance <= 200;
        if (!bOk) SavePng(frame, c.pszName);
        EXPECT_TRUE(bOk) << c.pszName << ": max channel difference " << d.nMaxChannelDiff << ", "
                         << d.nPixelsOverTolerance << " pixels over tolerance; picture written to "
                         << (tvtest::OutputDir() / c.pszName);
    }
}
