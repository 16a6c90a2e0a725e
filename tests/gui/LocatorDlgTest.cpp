// The floating locator tool in a real window: the case it shows, the values
// it gives, the rotate button that waits for a connected rotator and turns
// it through the frame, and the locator remembered for the next start.
#include <gtest/gtest.h>

#include <wx/frame.h>

#include "core/Options.h"
#include "core/SettingsStore.h"
#include "core/gui/MyControls.h"
#include "mapwnd/TerravaneWnd.h"
#include "mapwnd/gui/LocatorDlg.h"
#include "tests/gui/WxTestApp.h"

namespace {

class CRotatorHost : public IMapWndHost {
public:
    bool HasMainFrame() const override { return true; }
    bool IsRotatorConnected() const override { return m_bConnected; }
    void RotateToBearing(double d) override { m_adBearings.push_back(d); }
    bool m_bConnected = false;
    std::vector<double> m_adBearings;
};

class LocatorDlgTest : public ::testing::Test {
protected:
    static inline bool s_bOk = false;
    static void SetUpTestSuite() { s_bOk = tvtest::StartWxTestApp(); }
    static void TearDownTestSuite()
    {
        if (s_bOk) tvtest::StopWxTestApp();
    }
    void SetUp() override
    {
        if (!s_bOk) GTEST_SKIP() << "no display";
        m_options.SetDefaults(true);
        m_options.m_home.dLat = 0.0;
        m_options.m_home.dLon = 0.0;
        m_options.m_bMetric = true;
        m_pWnd = std::make_unique<CTerravaneWnd>(m_options, &m_host);
        // Never shown: a window on the shared screen would stand in the way
        // of the tests that click through the X server.
        m_pFrame = new wxFrame(nullptr, wxID_ANY, "locator", wxDefaultPosition, wxSize(500, 200));
    }
    void TearDown() override
    {
        if (m_pFrame) m_pFrame->Destroy();
    }
    COptions m_options;
    CRotatorHost m_host;
    std::unique_ptr<CTerravaneWnd> m_pWnd;
    wxFrame* m_pFrame = nullptr;
};

TEST_F(LocatorDlgTest, ShowsBearingAndDistanceAndTurnsTheRotatorWhenConnected)
{
    CMySettingsStore::Get().Write("Locator_Value", std::string("IO91"));
    auto* pDlg = new CLocatorDlg(m_pFrame, *m_pWnd);
    EXPECT_EQ(pDlg->m_pEdit->GetValue().utf8_string(), "IO91") << "the stored locator comes back";
    pDlg->m_pEdit->ChangeValue("jj00AA");
    pDlg->UpdateValues();
    EXPECT_EQ(pDlg->m_pEdit->GetValue().utf8_string(), "JJ00aa");
    EXPECT_TRUE(pDlg->GetResult().bValid);
    EXPECT_FALSE(pDlg->m_pRotate->IsEnabled()) << "no rotator connected";
    m_host.m_bConnected = true;
    pDlg->UpdateValues();
    EXPECT_TRUE(pDlg->m_pRotate->IsEnabled());
    wxCommandEvent click(wxEVT_BUTTON, CLocatorDlg::IDC_ROTATE);
    click.SetEventObject(pDlg->m_pRotate);
    pDlg->m_pRotate->GetEventHandler()->ProcessEvent(click);
    ASSERT_EQ(m_host.m_adBearings.size(), 1u);
    EXPECT_NEAR(m_host.m_adBearings[0], pDlg->GetResult().dBearingDeg, 1e-9);
    std::string strStored;
    CMySettingsStore::Get().Read("Locator_Value", strStored);
    EXPECT_EQ(strStored, "JJ00aa");
    pDlg->m_pEdit->ChangeValue("JJ0");
    pDlg->UpdateValues();
    EXPECT_EQ(pDlg->m_pBearing->GetLabel().utf8_string(), "\xE2\x9A\xA0");
    EXPECT_FALSE(pDlg->m_pRotate->IsEnabled());
}

} // namespace
