// The base of the drawing child windows: real paints under X, pictures
// rendered into bitmaps, and the recreation hook.
#include "core/AppLog.h"
#include "mapwnd/gui/Direct2DBaseWnd.h"
#include "platform/gfx/Gfx.h"
#include "platform/gfx/gui/WxCairo.h"
#include "tests/gui/WxTestApp.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/utils.h>

namespace {

// A test window clears to black and fills the rectangle from (10,10) to (30,30) with colour
// (0,128,255), counts its draws, keeps the target's size, and drops its lazily made brush when its
// 2D resources are recreated. The fixture starts the wx test app once for the suite. The test
// forces a real paint, reads pixels from a bitmap render and its round trip through wxImage, then
// calls Recreate and expects the brush gone and one new log line.
class CTestTileWnd : public CDirect2DBaseWnd {
public:
    using CDirect2DBaseWnd::CDirect2DBaseWnd;
    int m_nDraws = 0;
    gfx::SizeF m_lastSize;
    std::unique_ptr<gfx::CSolidColorBrush> m_pBrush; // made lazily, dropped on recreation

    void Recreate() { OnRecreated2DResources(); }

protected:
    bool OnDraw2D(gfx::CRenderTarget& target) override
    {
        ++m_nDraws;
        m_lastSize = target.GetSize();
        // The brush is made on the first draw after creation or a recreation, so the next paint
        // after Recreate builds a fresh one.
        if (!m_pBrush) m_pBrush = std::make_unique<gfx::CSolidColorBrush>(gfx::ColorFromRGB(0, 128, 255));
        target.Clear(gfx::ColorFromRGB(0, 0, 0));
        target.FillRectangle({10, 10, 30, 30}, *m_pBrush);
        return true;
    }
    void OnRecreated2DResources() override
    {
        m_pBrush.reset();
        LogRecreated("CTestTileWnd");
    }
};

class Direct2DBaseWndTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_bOk = tvtest::StartWxTestApp();
        ASSERT_TRUE(s_bOk) << "no display (run under xvfb-run)";
    }
    static void TearDownTestSuite()
    {
        // When startup failed, s_bOk stays false and the app is not stopped.
        if (s_bOk) tvtest::StopWxTestApp();
    }
    static bool s_bOk;
};
bool Direct2DBaseWndTest::s_bOk = false;

TEST_F(Direct2DBaseWndTest, PaintsThroughTheDrawingLayer)
{
    wxFrame* pFrame = new wxFrame(nullptr, wxID_ANY, "test", wxDefaultPosition, wxSize(200, 150));
    auto* pWnd = new CTestTileWnd(pFrame, wxID_ANY, wxDefaultPosition, wxSize(120, 80));
    pFrame->Show();
    EXPECT_TRUE(tvtest::PaintNow(pWnd));
    EXPECT_GT(pWnd->m_nDraws, 0);
    EXPECT_FLOAT_EQ(pWnd->m_lastSize.width, float(pWnd->GetClientSize().x));

    gfx::CBitmap picture = pWnd->RenderToBitmap();
    ASSERT_TRUE(picture);
    const uint32_t w = picture.GetPixelSize().width;
    // Pixel (20,20) lies inside the filled rectangle and (5,5) in the cleared margin; 0xFF0080FF
    // is (0,128,255) at full alpha packed as ARGB.
    EXPECT_EQ(picture.Pixels()[20 * w + 20], 0xFF0080FFu);
    EXPECT_EQ(picture.Pixels()[5 * w + 5], 0xFF000000u);
    const wxImage img = gfx::ToWxImage(picture);
    EXPECT_EQ(img.GetBlue(20, 20), 255);
    EXPECT_EQ(gfx::FromWxImage(img).Pixels()[20 * w + 20], 0xFF0080FFu);

    // Counting lines first lets the check see only the line that OnRecreated2DResources logs.
    const size_t nBefore = CAppLog::Get().GetCount();
    pWnd->Recreate();
    EXPECT_FALSE(pWnd->m_pBrush);
    const auto lines = CAppLog::Get().GetLines();
    ASSERT_EQ(lines.size(), nBefore + 1);
    EXPECT_NE(lines.back().find(": CTestTileWnd: Recreated 2D resources"), std::string::npos) << lines.back();
    pFrame->Destroy();
    // Yielding lets the frame's deferred destruction run before the suite tears down.
    wxYield();
}

} // namespace
