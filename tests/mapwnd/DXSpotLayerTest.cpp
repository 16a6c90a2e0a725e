// DX spots on the map: the records parsed from spot texts with their paths
// and the path cache, and the layer drawn headless onto image surfaces: the
// status box, paths broken at the map's edge, markers, the light look, the
// nearest spot and the overlay kept between paints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>

#include <omp.h>
#include <string>
#include <utility>
#include <vector>

#include "core/AtomicFile.h"
#include "core/Options.h"
#include "mapwnd/Contrast.h"
#include "mapwnd/DXSpotLayer.h"
#include "mapwnd/TerravaneWnd.h"
#include "platform/gfx/Gfx.h"
#include "platform/gfx/ThinLineRaster.h"
#include "support/PixelPaths.h"
#include "support/TestSupport.h"

namespace {

std::string Spot(const std::string& rc, const std::string& rl, const std::string& sc, const std::string& sl,
                 const std::string& strExtra = ",\"rp\":-7")
{
    return "{\"sq\":9,\"f\":14074000,\"md\":\"FT8\",\"t\":1765000000,\"t_tx\":1764999999,\"sc\":\"" + sc +
           "\",\"sl\":\"" + sl + "\",\"rc\":\"" + rc + "\",\"rl\":\"" + rl + "\",\"sa\":230,\"ra\":291,\"b\":\"20m\"" +
           strExtra + "}";
}

class CFakeSource : public IDXSpotSource {
public:
    bool m_bConnected = true;
    std::vector<std::string> m_astrSpots;
    std::string m_strTopic = "pskr/filter/v2/20m/+/+/+/+/+/+/+";
    int m_nCalls = 0;
    bool IsConnected() const override { return m_bConnected; }
    int GetSpots(char* const* ap, int nCount, int nCopy, bool, int* pnMax) override
    {
        ++m_nCalls;
        *pnMax = 100;
        int n = 0;
        for (const std::string& s : m_astrSpots) {
            if (n >= nCount) break;
            std::memset(ap[n], 0, nCopy);
            std::memcpy(ap[n], s.data(), std::min<std::size_t>(s.size(), nCopy - 1));
            ++n;
        }
        return n;
    }
    std::string GetTopic() const override { return m_strTopic; }
};

class CHost : public IMapWndHost {
public:
    int64_t m_tNow = 1765000100;
    int64_t GetCurrentTime() const override { return m_tNow; }
};

// A map window that is never painted: the layer reads its geometry only.
class DXSpotLayerTest : public ::testing::Test {
protected:
    static constexpr int W = 1440, H = 720;
    void SetUp() override
    {
        m_options.SetDefaults(true);
        m_options.m_dxSpots.bEnable = true;
        m_pWnd = std::make_unique<CTerravaneWnd>(m_options, &m_host);
        m_pWnd->m_rcMap = {0, 0, W, H};
        m_pWnd->m_rcView = m_pWnd->m_rcMap;
        m_pWnd->m_dCentreShift = 0;
        m_pWnd->m_fDpiScale = 1;
    }

    // A layer's spots, with bStatus also its status box, over the map's blue.
    gfx::CBitmap Paint(CDXSpotLayer& layer, bool bStatus)
    {
        gfx::CBitmap bmp = gfx::CBitmap::Create(W, H);
        gfx::CRenderTarget rt(bmp);
        rt.BeginDraw();
        rt.Clear(gfx::ColorFromRGB(0, 0, 128));
        layer.DrawSpots(*m_pWnd, rt);
        if (bStatus) layer.DrawStatus(*m_pWnd, rt);
        rt.EndDraw();
        return bmp;
    }
    gfx::CBitmap Paint() { return Paint(m_layer, true); }

    // nCount spots between random squares.
    void AddRandomSpots(int nCount, unsigned nSeed)
    {
        std::mt19937 rng(nSeed);
        auto square = [&rng] {
            std::uniform_int_distribution<int> field(0, 17), digit(0, 9);
            return std::string{static_cast<char>('A' + field(rng)), static_cast<char>('A' + field(rng)),
                               static_cast<char>('0' + digit(rng)), static_cast<char>('0' + digit(rng))};
        };
        for (int i = 0; i < nCount; ++i) {
            const std::string strRx = square();
            m_source.m_astrSpots.push_back(Spot("R" + std::to_string(i), strRx, "T" + std::to_string(i), square()));
        }
    }

    static uint32_t Pixel(const gfx::CBitmap& bmp, float x, float y)
    {
        const int ix = std::clamp(static_cast<int>(x), 0, W - 1), iy = std::clamp(static_cast<int>(y), 0, H - 1);
        return bmp.Pixels()[static_cast<size_t>(iy) * W + ix] & 0xFFFFFFu;
    }

    COptions m_options;
    CHost m_host;
    std::unique_ptr<CTerravaneWnd> m_pWnd;
    CFakeSource m_source;
    CDXSpotLayer m_layer{m_source};
};

} // namespace

TEST(DXSpotRecords, FieldsLocatorsAndPaths)
{
    CDXSpotPathCache cache;
    CDXSpotRecord r;
    CSpotPathBuffer path;

    // Same square: bearing and distance 0, one point, key ending "-1".
    ParseOneSpot(Spot("K1A", "FN42", "K1B", "FN42").c_str(), r, path, cache, 100, 10);
    ASSERT_TRUE(r.bValid);
    EXPECT_EQ(r.dBearing, 0);
    EXPECT_EQ(r.dDistance, 0);
    EXPECT_EQ(path.GetCount(), 1);
    EXPECT_NE(cache.Find("FN42-FN42-1"), nullptr);
    EXPECT_EQ(r.nReport, -7);
    EXPECT_EQ(r.nFrequency, 14074000u);
    EXPECT_EQ(r.nSequence, 9u);
    EXPECT_EQ(r.tSpot, 1765000000);
    EXPECT_EQ(r.tTransmit, 1764999999);
    EXPECT_STREQ(r.szBand, "20m");
    EXPECT_STREQ(r.szMode, "FT8");
    EXPECT_EQ(r.nTxDXCC, 230);
    EXPECT_EQ(r.nRxDXCC, 291);

    // No "rp": 999; "rp" as text: 0; "rcx" is read as "rc"; 10 characters cut to 8.
    ParseSpotRecord(Spot("K1A", "FN42", "K1B", "JO31", ""), r);
    EXPECT_EQ(r.nReport, 999);
    ParseSpotRecord(Spot("K1A", "FN42", "K1B", "JO31", ",\"rp\":\"x\""), r);
    EXPECT_EQ(r.nReport, 0);
    ParseSpotRecord(Spot("K1A", "FN42", "K1B", "JO31", ",\"rcx\":\"W9Z\""), r);
    EXPECT_STREQ(r.szRxCall, "W9Z");
    ParseSpotRecord(Spot("K1A", "FN42aa11bb", "K1B", "JO31"), r);
    EXPECT_STREQ(r.szRxLocator, "FN42aa11");
    EXPECT_TRUE(r.bValid);
    // A long band or mode is cut to the record's field, never overrun.
    ParseSpotRecord(Spot("K1A", "FN42", "K1B", "JO31", ",\"md\":\"" + std::string(200, 'M') + "\""), r);
    EXPECT_EQ(std::strlen(r.szMode), 63u);

    // Invalid receiver locator or no JSON: not drawn.
    ParseOneSpot(Spot("K1A", "ZZ99", "K1B", "JO31").c_str(), r, path, cache, 100, 10);
    EXPECT_FALSE(r.bValid);
    EXPECT_FALSE(path.bReady);
    ParseOneSpot("{not json", r, path, cache, 100, 10);
    EXPECT_FALSE(r.bValid);

    // A 4- and a 6-character locator of one square: different keys and paths.
    CSpotPathBuffer p4, p6;
    CDXSpotRecord r4, r6;
    ParseOneSpot(Spot("K1A", "FN42", "K1B", "JO31").c_str(), r4, p4, cache, 100, 10);
    ParseOneSpot(Spot("K1A", "FN42aa", "K1B", "JO31").c_str(), r6, p6, cache, 100, 10);
    EXPECT_NE(SpotPathKey(r4, p4.GetCount()), SpotPathKey(r6, p6.GetCount()));
    EXPECT_NE(p4.pPath->Lat()[0], p6.pPath->Lat()[0]);
    // The path starts at the receiver and ends at the sender, a point per 10 km.
    const int n = p4.GetCount();
    EXPECT_EQ(n, static_cast<int>(r4.dDistance / 10 + 1));
    EXPECT_NEAR(p4.pPath->Lat()[0], r4.dRxLat, 1e-4);
    EXPECT_NEAR(p4.pPath->Lat()[n - 1], r4.dTxLat, 0.01);
    EXPECT_NEAR(p4.pPath->Lon()[n - 1], r4.dTxLon, 0.01);
}

// Spots parsed one by one into one path cache.
struct CSpotParser {
    CDXSpotPathCache cache;
    CDXSpotRecord r;
    CSpotPathBuffer Parse(const std::string& strText, std::int64_t tNow, float fStepKm)
    {
        CSpotPathBuffer buffer;
        ParseOneSpot(strText.c_str(), r, buffer, cache, tNow, fStepKm);
        return buffer;
    }
};

TEST(DXSpotRecords, CacheReuseAndExpiry)
{
    CSpotParser p;
    const std::string s = Spot("K1A", "FN42", "K1B", "JO31");
    const CSpotPathBuffer path = p.Parse(s, 1000, 10);
    const std::string strKey = SpotPathKey(p.r, path.GetCount());
    const CSpotPathBuffer again = p.Parse(s, 1040, 10);
    ASSERT_NE(p.cache.Find(strKey), nullptr);
    EXPECT_EQ(p.cache.Find(strKey)->nUses, 2);
    EXPECT_EQ(p.cache.Find(strKey)->tLastUsed, 1040);
    // Both spots hold the cache's path itself, not copies.
    EXPECT_EQ(path.pPath, p.cache.Find(strKey)->pPath);
    EXPECT_EQ(again.pPath, path.pPath);
    p.cache.Expire(1100); // used 60 s ago: stays
    EXPECT_EQ(p.cache.Size(), 1u);
    p.cache.Expire(1101); // 61 s: goes
    EXPECT_EQ(p.cache.Size(), 0u);
    // A spot keeps its path when the cache lets it go.
    ASSERT_TRUE(path.pPath);
    EXPECT_NEAR(path.pPath->Lat()[0], p.r.dRxLat, 1e-4);
}

// Thousands of paths: each one found after the cache has grown past it and
// after others around it have expired.
TEST(DXSpotRecords, ManyPathsGrowAndExpire)
{
    CSpotParser p;
    struct SSpot {
        std::string strKey;
        std::shared_ptr<const CSpotPath> pPath;
        std::int64_t tUsed;
    };
    std::vector<SSpot> aSpots;
    for (int i = 0; i < 3240; ++i) {
        const std::string strRx{static_cast<char>('A' + i / 180), static_cast<char>('A' + i / 10 % 18),
                                static_cast<char>('0' + i % 10), '5'};
        const std::int64_t tUsed = i % 3 == 0 ? 100 : 200;
        const CSpotPathBuffer path = p.Parse(Spot("K1A", strRx, "K1B", "JO31"), tUsed, 20);
        ASSERT_TRUE(path.bReady) << strRx;
        aSpots.push_back({SpotPathKey(p.r, path.GetCount()), path.pPath, tUsed});
    }
    ASSERT_EQ(p.cache.Size(), aSpots.size());
    for (const SSpot& spot : aSpots) {
        const CDXSpotPathCache::CEntry* pEntry = p.cache.Find(spot.strKey);
        ASSERT_NE(pEntry, nullptr) << spot.strKey;
        EXPECT_EQ(pEntry->pPath, spot.pPath) << spot.strKey;
        EXPECT_EQ(pEntry->nUses, 1) << spot.strKey;
    }
    p.cache.Expire(200, 60); // the spots of time 100 go
    EXPECT_EQ(p.cache.Size(), aSpots.size() - aSpots.size() / 3);
    for (const SSpot& spot : aSpots) {
        const CDXSpotPathCache::CEntry* pEntry = p.cache.Find(spot.strKey);
        if (spot.tUsed == 100)
            EXPECT_EQ(pEntry, nullptr) << spot.strKey;
        else {
            ASSERT_NE(pEntry, nullptr) << spot.strKey;
            EXPECT_EQ(pEntry->pPath, spot.pPath) << spot.strKey;
        }
    }
    EXPECT_EQ(p.cache.Find("JO31-JO31"), nullptr);
    EXPECT_EQ(p.cache.Find("JO31aa11x-JO31-5"), nullptr);
    p.cache.Clear();
    EXPECT_EQ(p.cache.Size(), 0u);
    EXPECT_EQ(p.cache.Find(aSpots.back().strKey), nullptr);
}

// Points spaced from the map's scale: 10 km times a power of two, at most
// four pixels apart; the same key at another spacing is a new path.
TEST(DXSpotRecords, PointsSpacedFromTheMapScale)
{
    const struct {
        double dKmPerPixel;
        float fStep;
    } aCases[] = {{0.26, 10}, {2.5, 10}, {5, 20}, {20.9, 80}, {27.8, 80}, {41, 160}, {1e9, 10240}};
    for (const auto& c : aCases)
        EXPECT_EQ(SpotPathStepKm(c.dKmPerPixel), c.fStep) << c.dKmPerPixel;

    CSpotParser p;
    const std::string s = Spot("K1A", "FN42", "K1B", "JO31");
    const CSpotPathBuffer fine = p.Parse(s, 1, 10);
    const CSpotPathBuffer coarse = p.Parse(s, 1, 80);
    ASSERT_TRUE(fine.bReady && coarse.bReady);
    const int n = coarse.GetCount();
    EXPECT_EQ(n, static_cast<int>(p.r.dDistance / 80 + 1));
    EXPECT_EQ(coarse.pPath->GetStepKm(), 80.0f);
    // Point k of the coarse path is point 8k of the fine one; both end at
    // the sender.
    for (int k = 0; k < n - 1; ++k) {
        ASSERT_EQ(coarse.pPath->Lat()[k], fine.pPath->Lat()[8 * k]) << k;
        ASSERT_EQ(coarse.pPath->Lon()[k], fine.pPath->Lon()[8 * k]) << k;
    }
    EXPECT_EQ(coarse.pPath->Lat()[n - 1], fine.pPath->Lat()[fine.GetCount() - 1]);
    EXPECT_EQ(coarse.pPath->Lon()[n - 1], fine.pPath->Lon()[fine.GetCount() - 1]);
    // Near stations keep both ends at any spacing (one key, "-2", for both
    // spacings: the entry is made again); under 10 km, the end alone.
    const std::string strNear = Spot("K1A", "JO31aa", "K1B", "JO31ca");
    EXPECT_EQ(p.Parse(strNear, 1, 10).GetCount(), 2);
    EXPECT_EQ(p.Parse(strNear, 2, 640).GetCount(), 2);
    const CDXSpotPathCache::CEntry* pEntry = p.cache.Find("JO31aa-JO31ca-2");
    ASSERT_NE(pEntry, nullptr);
    EXPECT_EQ(pEntry->pPath->GetStepKm(), 640.0f);
    EXPECT_EQ(pEntry->nUses, 1);
    EXPECT_EQ(p.Parse(Spot("K1A", "JO31aa", "K1B", "JO31aa"), 1, 640).GetCount(), 1);
}

TEST(DXSpotRecords, TwelveKilometresGiveTwoPoints)
{
    // Two 6-character squares about 12 km apart along a parallel.
    CDXSpotPathCache cache;
    CDXSpotRecord r;
    CSpotPathBuffer path;
    ParseOneSpot(Spot("K1A", "JO31aa", "K1B", "JO31ca").c_str(), r, path, cache, 1, 10);
    ASSERT_TRUE(r.bValid);
    ASSERT_GT(r.dDistance, 10);
    ASSERT_LT(r.dDistance, 20);
    ASSERT_EQ(path.GetCount(), 2);
    EXPECT_NEAR(path.pPath->Lat()[0], r.dRxLat, 1e-4);
    EXPECT_NEAR(path.pPath->Lon()[0], r.dRxLon, 1e-4);
    EXPECT_NEAR(path.pPath->Lat()[1], r.dTxLat, 1e-3);
    EXPECT_NEAR(path.pPath->Lon()[1], r.dTxLon, 1e-3);
}

TEST(DXSpotRecords, ParallelParseMatchesOneThread)
{
    std::vector<std::string> a;
    const char* apszSquares[] = {"FN42", "JO31", "PM95", "QF22", "GG66", "KP20", "RE78", "AA00"};
    for (int i = 0; i < 2000; ++i)
        a.push_back(
            Spot("R" + std::to_string(i), apszSquares[i % 8], "T" + std::to_string(i), apszSquares[(i * 3 + 1) % 8]));
    std::vector<const char*> ap;
    for (const auto& s : a)
        ap.push_back(s.c_str());
    std::vector<CDXSpotRecord> recs(a.size());
    std::vector<CSpotPathBuffer> paths(a.size());
    CDXSpotPathCache cache;
    const int nParsed =
        ParseSpotsParallel(ap.data(), static_cast<int>(a.size()), recs.data(), paths.data(), cache, 5, 40);
    int nExpected = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        CDXSpotRecord r;
        ParseSpotRecord(a[i], r);
        ASSERT_EQ(r.bValid, recs[i].bValid) << i;
        nExpected += r.bValid;
        EXPECT_EQ(r.dDistance, recs[i].dDistance) << i;
        EXPECT_STREQ(r.szRxCall, recs[i].szRxCall) << i;
        ASSERT_EQ(paths[i].bReady, r.bValid);
    }
    EXPECT_EQ(nParsed, nExpected);
    EXPECT_LE(cache.Size(), 64u); // one entry per pair of squares
}

TEST_F(DXSpotLayerTest, StatusBoxFollowsTheFeed)
{
    m_source.m_bConnected = false;
    Paint();
    EXPECT_EQ(m_layer.GetStatusText(), "DX Spots: * Not connected *");
    EXPECT_EQ(m_source.m_nCalls, 0);
    m_source.m_bConnected = true;
    Paint();
    EXPECT_EQ(m_layer.GetStatusText(), "DX Spots: 20m, Loading...");
    m_source.m_astrSpots = {Spot("K1A", "FN42", "DL1B", "JO31"), Spot("K1A", "FN42", "VK2C", "QF56")};
    Paint();
    EXPECT_EQ(m_layer.GetStatusText(), "DX Spots: 20m, 2 spots");
    EXPECT_GT(m_layer.GetStatusRect().Width(), 0);
}

TEST_F(DXSpotLayerTest, PathsMarkersAndTheLightLook)
{
    m_source.m_astrSpots = {Spot("K1A", "FN42", "DL1B", "JO31")};
    gfx::CBitmap bmp = Paint();
    WriteFileAtomic(tvtest::OutputDir() / "dxspots_layer.png", gfx::EncodePng(bmp));
    ASSERT_EQ(m_layer.GetEndPoints().size(), 1u);
    const auto& e = m_layer.GetEndPoints()[0];
    // Receiver marker white, sender marker yellow (255, 255, 64).
    EXPECT_EQ(Pixel(bmp, e.fStartX, e.fStartY), 0xFFFFFFu);
    EXPECT_EQ(Pixel(bmp, e.fEndX, e.fEndY), 0xFFFF40u);
    // Markers of radius H / 200 = 3.6 at the receiver; nothing beyond.
    EXPECT_EQ(Pixel(bmp, e.fStartX + 6, e.fStartY - 6), 0x000080u);
    // A path pixel in grey (96, 96, 96) between the ends.
    const CSpotPath& path = *m_layer.GetPath(0).pPath;
    float x, y;
    ASSERT_TRUE(m_pWnd->MapPoint(path.Lon()[path.GetCount() / 2], path.Lat()[path.GetCount() / 2], true, x, y));
    bool bGrey = false;
    for (int dy = -1; dy <= 1; ++dy)
        bGrey |= Pixel(bmp, x, y + dy) == 0x606060u || ((Pixel(bmp, x, y + dy) >> 16) & 0xFF) > 0x30;
    EXPECT_TRUE(bGrey);

    m_options.m_dxSpots.bLight = true;
    bmp = Paint();
    const uint32_t c = Pixel(bmp, e.fStartX + 3.6f, e.fStartY); // on the outline
    EXPECT_GT((c >> 16) & 0xFF, 0x80u) << std::hex << c;
}

TEST_F(DXSpotLayerTest, APathAcrossTheDateLineBreaksInTwo)
{
    // Alaska to eastern Siberia: no line across the whole map.
    m_source.m_astrSpots = {Spot("KL7A", "BP51", "UA0B", "RB32")};
    const gfx::CBitmap bmp = Paint();
    ASSERT_TRUE(m_layer.GetPath(0).bReady);
    // The middle of the map, on the path's latitude band, stays background.
    for (int x = W / 4; x < 3 * W / 4; x += 4)
        for (int y = 0; y < H / 3; y += 4)
            ASSERT_EQ(Pixel(bmp, x, y) & 0xFFFFFF, 0x000080u) << x << "," << y;
}

TEST_F(DXSpotLayerTest, NearestSpotNamesTheTransmitterEndOnATie)
{
    m_source.m_astrSpots = {Spot("K1A", "FN42", "DL1B", "JO31"), Spot("VK2C", "QF56", "ZL3D", "RE78")};
    Paint();
    EXPECT_EQ(m_layer.GetNearestSlot(), -1); // the cursor at (0, 0) is far away
    const auto& e = m_layer.GetEndPoints()[0];
    m_pWnd->m_nCursorX = static_cast<int>(e.fEndX + 2);
    m_pWnd->m_nCursorY = static_cast<int>(e.fEndY + 1);
    Paint();
    EXPECT_EQ(m_layer.GetNearestSlot(), 0);
    EXPECT_EQ(m_layer.GetNearestEnd(), "TX");
    const std::string& str = m_layer.GetTooltipText();
    EXPECT_NE(str.find("    20m, FT8\n    05:46:40z\n"), std::string::npos) << str;
    EXPECT_NE(
        str.find(
            "RX: K1A\n    FN42\n    United States Of America\nTX: DL1B\n    JO31\n    Federal Republic Of Germany"),
        std::string::npos)
        << str;
    EXPECT_NE(str.find("dB"), std::string::npos);
    m_pWnd->m_nCursorX = static_cast<int>(e.fStartX);
    m_pWnd->m_nCursorY = static_cast<int>(e.fStartY);
    Paint();
    EXPECT_EQ(m_layer.GetNearestEnd(), "RX");
}

// The call signs at the ends of the nearest spot's path, on the dark blue of
// the sea: the brightest text pixel of each label stands out from the
// label's own ground (its box over the sea) by at least 4.5:1.
TEST_F(DXSpotLayerTest, TheNearestSpotsCallSignsStandOutFromTheirGround)
{
    m_source.m_astrSpots = {Spot("K1A", "FN42", "DL1B", "JO31")};
    Paint();
    const auto& e = m_layer.GetEndPoints()[0];
    m_pWnd->m_nCursorX = static_cast<int>(e.fEndX);
    m_pWnd->m_nCursorY = static_cast<int>(e.fEndY);
    const gfx::CBitmap bmp = Paint();
    ASSERT_EQ(m_layer.GetLabelRects().size(), 2u);
    auto colour = [](uint32_t n) {
        return gfx::ColorFromRGB(static_cast<int>(n >> 16 & 0xFF), static_cast<int>(n >> 8 & 0xFF),
                                 static_cast<int>(n & 0xFF));
    };
    for (const gfx::RectF& rc : m_layer.GetLabelRects()) {
        const float h = rc.bottom - rc.top;
        const gfx::ColorF ground = colour(Pixel(bmp, rc.left + 2.f, rc.top + h / 2.f));
        float fBest = 1.f;
        for (float y = rc.top + 1.f; y < rc.bottom - 1.f; y += 1.f)
            for (float x = rc.left + 1.f; x < rc.right - 1.f; x += 1.f)
                fBest = std::max(fBest, ContrastRatio(colour(Pixel(bmp, x, y)), ground));
        EXPECT_GE(fBest, kMinTextContrast) << rc.left << "," << rc.top;
    }
}

TEST_F(DXSpotLayerTest, TheOverlayIsKeptWhileNothingChanges)
{
    m_source.m_astrSpots = {Spot("K1A", "FN42", "DL1B", "JO31")};
    Paint();
    Paint();
    EXPECT_EQ(m_layer.GetOverlayBuilds(), 1);
    m_source.m_astrSpots.push_back(Spot("K1A", "FN42", "VK2C", "QF56"));
    Paint();
    EXPECT_EQ(m_layer.GetOverlayBuilds(), 2);
    m_pWnd->m_dCentreShift = 90;
    Paint();
    EXPECT_EQ(m_layer.GetOverlayBuilds(), 3);
}

TEST(DXSpotTooltip, MilesAndAMissingReport)
{
    CDXSpotRecord r;
    ParseSpotRecord(Spot("K1A", "FN42", "DL1B", "JO31", ""), r);
    const std::string strKm = CDXSpotLayer::MakeTooltipText(r, true);
    const std::string strMi = CDXSpotLayer::MakeTooltipText(r, false);
    EXPECT_NE(strKm.find("km\nRX"), std::string::npos) << strKm;
    EXPECT_NE(strMi.find("mi\nRX"), std::string::npos) << strMi;
    EXPECT_EQ(strKm.find("dB"), std::string::npos);
}

TEST_F(DXSpotLayerTest, ManySpotsDrawTheSameOnOneThreadAndOnSeveral)
{
    const char* apszSquares[] = {"FN42", "JO31", "PM95", "QF22", "GG66", "KP20", "RE78", "BP51", "RB32"};
    for (int i = 0; i < 400; ++i)
        m_source.m_astrSpots.push_back(
            Spot("R" + std::to_string(i), apszSquares[i % 9], "T" + std::to_string(i), apszSquares[(i * 4 + 1) % 9]));
    const int nThreads = omp_get_max_threads();
    omp_set_num_threads(std::max(nThreads, 4));
    const gfx::CBitmap several = Paint();
    EXPECT_EQ(m_layer.GetSpotCount(), 400);
    omp_set_num_threads(1);
    CDXSpotLayer single(m_source);
    const gfx::CBitmap one = Paint(single, false);
    omp_set_num_threads(nThreads);
    // The status box is drawn only on the first; compare below it.
    const std::size_t nFrom = static_cast<std::size_t>(H / 10) * W;
    EXPECT_TRUE(std::equal(one.Pixels() + nFrom, one.Pixels() + std::size_t(W) * H, several.Pixels() + nFrom));
}

TEST_F(DXSpotLayerTest, SpotsThatStayKeepTheirRecordsInTheirNewPlaces)
{
    const char* apszSquares[] = {"FN42", "JO31", "PM95", "QF22", "GG66", "KP20"};
    for (int i = 0; i < 30; ++i)
        m_source.m_astrSpots.push_back(
            Spot("R" + std::to_string(i), apszSquares[i % 6], "T" + std::to_string(i), apszSquares[(i + 2) % 6]));
    Paint();
    // A new spot in front, the oldest gone, one in the middle gone.
    m_source.m_astrSpots.pop_back();
    m_source.m_astrSpots.erase(m_source.m_astrSpots.begin() + 10);
    m_source.m_astrSpots.insert(m_source.m_astrSpots.begin(), Spot("NEW", "RE78", "T99", "FN42"));
    Paint();
    CDXSpotLayer fresh(m_source);
    Paint(fresh, false);
    ASSERT_EQ(m_layer.GetSpotCount(), 29);
    EXPECT_EQ(m_layer.GetParsedCount(), fresh.GetParsedCount());
    for (int i = 0; i < 29; ++i) {
        EXPECT_STREQ(m_layer.GetRecord(i).szRxCall, fresh.GetRecord(i).szRxCall) << i;
        EXPECT_EQ(m_layer.GetRecord(i).dDistance, fresh.GetRecord(i).dDistance) << i;
        const int n = m_layer.GetPath(i).GetCount();
        ASSERT_EQ(n, fresh.GetPath(i).GetCount()) << i;
        EXPECT_EQ(m_layer.GetPath(i).pPath->Lat()[n - 1], fresh.GetPath(i).pPath->Lat()[n - 1]) << i;
    }
}

TEST_F(DXSpotLayerTest, AKeptOverlayFollowsEachChangeAsAFreshLayerDrawsIt)
{
    // Squares of their own for each spot, so that a path gone leaves pixels
    // no other path covers.
    AddRandomSpots(300, 3);
    m_source.m_astrSpots[5] = Spot("SAME", "JO31", "SAME2", "JO31"); // one point, no markers
    Paint(m_layer, false);
    auto& a = m_source.m_astrSpots;
    const std::vector<std::pair<std::string, std::function<void()>>> aChanges = {
        {"a new spot in front, the oldest gone",
         [&] {
             a.pop_back();
             a.insert(a.begin(), Spot("NEW", "RE78", "T99", "FN42"));
         }},
        {"fifty in the middle gone", [&] { a.erase(a.begin() + 100, a.begin() + 150); }},
        {"a text twice", [&] { a.push_back(a[7]); }},
        {"two spots change places", [&] { std::swap(a[3], a[200]); }},
        {"the map moved", [&] { m_pWnd->m_dCentreShift = 30; }},
        {"another new spot on the moved map", [&] { a.insert(a.begin(), Spot("NEW2", "GG66", "T98", "PM95")); }},
        {"the light look", [&] { m_options.m_dxSpots.bLight = true; }},
        {"the map half as wide: paths of another spacing",
         [&] {
             m_pWnd->m_rcMap = {0, 0, W / 2, H};
         }},
        {"a spot gone on the narrow map", [&] { a.erase(a.begin() + 20); }},
        {"the map as wide again",
         [&] {
             m_pWnd->m_rcMap = {0, 0, W, H};
         }},
        {"the map back, the twin gone", [&] {
             m_pWnd->m_dCentreShift = 0;
             a.pop_back();
         }}};
    for (const auto& [strChange, change] : aChanges) {
        change();
        const int nBuilds = m_layer.GetOverlayBuilds();
        const gfx::CBitmap kept = Paint(m_layer, false);
        EXPECT_EQ(m_layer.GetOverlayBuilds(), nBuilds + 1) << strChange;
        CDXSpotLayer fresh(m_source);
        const gfx::CBitmap drawn = Paint(fresh, false);
        EXPECT_EQ(m_layer.GetEndPoints().size(), fresh.GetEndPoints().size()) << strChange;
        EXPECT_TRUE(std::equal(kept.Pixels(), kept.Pixels() + std::size_t(W) * H, drawn.Pixels())) << strChange;
    }
}

// Paths are kept with their points two to four pixels apart (spaced from
// the map's scale by powers of two) where they were drawn through every
// n-th 10 km point, about two pixels apart. The lines between the points
// stay within a pixel of each other, but a line walked in other steps
// changes rows at other columns: about one path pixel in seven moves by a
// pixel. A path pixel with no path pixel of the other drawing beside it
// is rare (about one in 400): where a path nears a pole or leaves the map's
// edge, the longer chords cut the corner by two or three pixels.
TEST_F(DXSpotLayerTest, PathsSpacedFromTheScaleDrawAsThePointsEveryTwoPixels)
{
    AddRandomSpots(1000, 5);
    const gfx::CBitmap now = Paint(m_layer, false);
    const float fStep = m_layer.GetPath(0).pPath->GetStepKm();
    EXPECT_EQ(fStep, 80.0f); // 27.8 km a pixel here
    // Every n-th 10 km point, n = 2 pixels / 10 km: 50 km.
    CDXSpotLayer before(m_source);
    before.SetPathStepKm(10.0f * static_cast<int>(2 * 40030.0 / W / 10));
    const gfx::CBitmap was = Paint(before, false);
    ASSERT_EQ(before.GetPath(0).pPath->GetStepKm(), 50.0f);

    const std::uint32_t* pNow = now.Pixels();
    const std::uint32_t* pWas = was.Pixels();
    auto line = [](const std::uint32_t* p, int x, int y) {
        return (p[static_cast<std::size_t>(y) * W + x] & 0xFFFFFFu) == 0x606060u;
    };
    auto lineBeside = [&](const std::uint32_t* p, int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (x + dx >= 0 && x + dx < W && y + dy >= 0 && y + dy < H && line(p, x + dx, y + dy)) return true;
        return false;
    };
    int nLine = 0, nDiffer = 0, nFar = 0, nMaxChannel = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const std::size_t n = static_cast<std::size_t>(y) * W + x;
            nLine += line(pWas, x, y);
            if (pNow[n] == pWas[n]) continue;
            ++nDiffer;
            for (int nShift = 0; nShift < 32; nShift += 8)
                nMaxChannel = std::max(nMaxChannel, std::abs(static_cast<int>((pNow[n] >> nShift) & 0xFF) -
                                                             static_cast<int>((pWas[n] >> nShift) & 0xFF)));
            // A path pixel moved: the other drawing has one beside it.
            if (line(pNow, x, y) && !lineBeside(pWas, x, y)) ++nFar;
            if (line(pWas, x, y) && !lineBeside(pNow, x, y)) ++nFar;
        }
    ASSERT_GT(nLine, 100000);
    const double dShare = static_cast<double>(nDiffer) / nLine;
    std::printf("%d path pixels at 50 km, %d differ at 80 km (%.2f%%), %d not beside a path pixel, channels up to %d\n",
                nLine, nDiffer, 100 * dShare, nFar, nMaxChannel);
    EXPECT_LT(dShare, 0.16);
    EXPECT_LT(static_cast<double>(nFar) / nLine, 0.003);
    EXPECT_LE(nMaxChannel, 0x60); // a path pixel (96, 96, 96) or not: never a marker
    // Same spots, same markers: only path pixels moved.
    EXPECT_EQ(m_layer.GetEndPoints().size(), before.GetEndPoints().size());
}

// The markers are laid over the paths and over one another (in drawing
// order) by the pixel rows of platform/gfx, source-over: every pixel path the
// processor has paints the plain path's overlay byte for byte, whether the
// markers pile up at the same squares, lie apart, are cut by the map's edges
// or are drawn at 1.5 and 2.25 pixels per DIP. The hashes (FNV-1a) of the
// overlay and of the frame shown on the map's blue are printed, for comparing
// drawings across changes.
TEST_F(DXSpotLayerTest, MarkersLayTheSamePixelsOnEveryPixelPath)
{
    const char* apszSquares[] = {"FN42", "JO31", "PM95", "QF22", "GG66", "KP20", "RE78", "BP51", "RB32"};
    std::vector<std::string> astrPiled, astrEdges;
    for (int i = 0; i < 400; ++i)
        astrPiled.push_back(
            Spot("R" + std::to_string(i), apszSquares[i % 9], "T" + std::to_string(i), apszSquares[(i * 4 + 1) % 9]));
    // Ends in the corners and on the date line: markers cut by every edge.
    const char* apszEdges[] = {"AA00", "RR99", "AR09", "RA90", "AJ05", "RJ95", "JA40", "JR49"};
    for (int i = 0; i < 8; ++i)
        astrEdges.push_back(
            Spot("E" + std::to_string(i), apszEdges[i], "F" + std::to_string(i), apszEdges[(i + 3) % 8]));
    AddRandomSpots(300, 5);
    const std::vector<std::string> astrRandom = m_source.m_astrSpots;
    struct Case {
        const char* pszName;
        const std::vector<std::string>* pSpots;
        bool bLight;
        double dCentreShift;
        float fPpd;
    } const cases[] = {
        {"400 spots piled on nine squares", &astrPiled, false, 0, 1},
        {"400 spots piled on nine squares, light", &astrPiled, true, 0, 1},
        {"300 random spots", &astrRandom, false, 0, 1},
        {"300 random spots, light, map moved", &astrRandom, true, 30, 1},
        {"ends at the edges", &astrEdges, false, 0, 1},
        {"ends at the edges, 1.5 pixels per DIP", &astrEdges, true, 0, 1.5f},
        {"400 spots piled, 1.5 pixels per DIP", &astrPiled, false, 0, 1.5f},
        {"300 random spots, 2.25 pixels per DIP, map moved", &astrRandom, false, -100, 2.25f},
    };
    // On the map's blue (the frame as shown) and on a clear ground (the
    // overlay's own pixels).
    auto paint = [&](float fPpd, bool bClear) {
        const auto nW = static_cast<std::uint32_t>(std::ceil(W * fPpd)),
                   nH = static_cast<std::uint32_t>(std::ceil(H * fPpd));
        gfx::CBitmap bmp = gfx::CBitmap::Create(nW, nH, fPpd);
        CDXSpotLayer layer(m_source);
        gfx::CRenderTarget rt(bmp);
        rt.BeginDraw();
        if (!bClear) rt.Clear(gfx::ColorFromRGB(0, 0, 128));
        layer.DrawSpots(*m_pWnd, rt);
        rt.EndDraw();
        EXPECT_GT(layer.GetEndPoints().size(), 0u);
        return bmp;
    };
    auto hash = [](const gfx::CBitmap& bmp) {
        std::uint64_t h = 1469598103934665603ull;
        const gfx::SizeU size = bmp.GetPixelSize();
        const auto* p = reinterpret_cast<const unsigned char*>(bmp.Pixels());
        for (std::size_t n = 0; n < std::size_t(size.width) * size.height * 4; ++n)
            h = (h ^ p[n]) * 1099511628211ull;
        return h;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        m_source.m_astrSpots = *c.pSpots;
        m_options.m_dxSpots.bLight = c.bLight;
        m_pWnd->m_dCentreShift = c.dCentreShift;
        // The overlay on each path (the plain path last).
        std::vector<std::pair<gfx::EPixelPath, gfx::CBitmap>> aFrames;
        tvtest::ForEachPixelPath([&](gfx::EPixelPath ePath) { aFrames.emplace_back(ePath, paint(c.fPpd, true)); });
        const gfx::CBitmap& plain = aFrames.back().second;
        const gfx::SizeU size = plain.GetPixelSize();
        const std::size_t nBytes = std::size_t(size.width) * size.height * sizeof(std::uint32_t);
        for (const auto& [ePath, bmp] : aFrames)
            EXPECT_EQ(std::memcmp(bmp.Pixels(), plain.Pixels(), nBytes), 0) << gfx::PixelPathName(ePath);
        gfx::CBitmap shown;
        {
            const gfx::CPixelPathCap cap(gfx::EPixelPath::Plain);
            shown = paint(c.fPpd, false);
        }
        std::printf("%-52s clear %016llx blue %016llx\n", c.pszName, static_cast<unsigned long long>(hash(plain)),
                    static_cast<unsigned long long>(hash(shown)));
    }
}
