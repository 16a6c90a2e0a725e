// The Stations ribbon with the program running: one panel per group with a
// button per station, rebuilt with the list; a station button centres the
// view on the station and zooms the flat map in one step from the widest.
#include <gtest/gtest.h>

#include <wx/ribbon/page.h>
#include <wx/ribbon/panel.h>

#include "core/StationsRibbonPlan.h"
#include "core/gui/MyRibbonBar.h"
#include "shell/RibbonTable.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

class StationsRibbonTest : public guitest::CProgramTest {
protected:
    std::vector<std::string> PanelLabels()
    {
        std::vector<std::string> astr;
        CMyMFCRibbonBar* pRibbon = m_pFrame->GetRibbonBar();
        for (size_t n = 0; n < pRibbon->GetPageCount(); ++n) {
            wxRibbonPage* pPage = pRibbon->GetPage(static_cast<int>(n));
            if (pPage->GetLabel() != "Stations") continue;
            for (wxWindow* pChild : pPage->GetChildren())
                if (auto* pPanel = dynamic_cast<wxRibbonPanel*>(pChild); pPanel && !pPanel->IsBeingDeleted())
                    astr.push_back(pPanel->GetLabel().utf8_string());
        }
        return astr;
    }
};

CStation Station(const char* pszTitle, double dLat, double dLon)
{
    CStation s;
    s.m_bEnable = true;
    s.m_strTitle = pszTitle;
    s.m_dLat = dLat;
    s.m_dLon = dLon;
    s.m_strSquare = "AA00";
    return s;
}

} // namespace

TEST_F(StationsRibbonTest, PanelsFollowTheListAndAButtonCentresTheStation)
{
    CTerravaneApp& app = wxGetApp();
    app.m_stations.RemoveAll();
    app.m_stations.Add(Station("Wellington", -41.29, 174.78));
    app.m_stations.Add(Station("auckland", -36.85, 174.76));
    app.m_stations.Add(Station("9V Singapore", 1.35, 103.82));
    m_pFrame->GetView()->BuildStationsRibbon();
    wxTheApp->ProcessIdle(); // the panels it replaced are gone
    const std::vector<std::string> astr = PanelLabels();
    ASSERT_EQ(astr.size(), 5u);
    EXPECT_EQ(astr[0], "Show");
    EXPECT_EQ(astr[1], "Home");
    EXPECT_EQ(astr[2], "0 - 9");
    EXPECT_EQ(astr[3], "A - F");
    EXPECT_EQ(astr[4], "V - Z");

    // Button 2 is Wellington (A-Z: 9V Singapore, auckland, Wellington).
    COptions& options = app.m_options;
    options.m_home.dLat = -10.0;
    options.m_home.dLon = -170.0;
    CMyMFCRibbonSlider* pZoom = nullptr;
    ForEachDescendant(m_pFrame->GetRibbonBar(), [&](wxWindow* p) {
        if (auto* pSlider = dynamic_cast<CMyMFCRibbonSlider*>(p); pSlider && pSlider->GetCommandId() == ID_SLIDER_ZOOM)
            pZoom = pSlider;
    });
    ASSERT_NE(pZoom, nullptr);
    pZoom->SetPosAll(0);
    ASSERT_TRUE(m_pFrame->GetCommands().Execute(kStationCommandFirst + 2));
    EXPECT_EQ(options.m_standard.centreLong, CMapCentre(ECentreMode::Point));
    EXPECT_EQ(options.m_greatCircle.strTitle, "Wellington");
    EXPECT_DOUBLE_EQ(options.m_greatCircle.dLat, -41.29);
    EXPECT_NEAR(options.m_scroll.dLat, -31.29, 1e-9);
    EXPECT_NEAR(options.m_scroll.dLon, -15.22, 1e-9); // 344.78 the short way round
    EXPECT_EQ(pZoom->GetValue(), 1);
    EXPECT_FALSE(m_pFrame->GetCommands().IsEnabled(kStationCommandFirst + 3));

    // A list that changes rebuilds the panels.
    app.m_stations.RemoveAll();
    app.m_stations.Add(Station("Quito", -0.18, -78.47));
    m_pFrame->GetView()->BuildStationsRibbon();
    wxTheApp->ProcessIdle(); // the panels it replaced are gone
    EXPECT_EQ(PanelLabels(), (std::vector<std::string>{"Show", "Home", "Q - U"}));
}
