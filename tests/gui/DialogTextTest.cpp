// Text the user must be able to read in the dialogs and on the ribbon: the
// symbols of the "Save" and "World Cities" captions are drawn by an
// installed font (no missing-glyph box), the sunrise table shows its columns
// whole, and every ribbon panel is as wide as its name and holds its
// controls whole.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/ribbon/page.h>

#include <gtk/gtk.h>

#include <set>
#include <string>

#include "core/Options.h"
#include "core/gui/MyControls.h"
#include "core/gui/MyListCtrl.h"
#include "core/gui/MyRibbonBar.h"
#include "shell/LayoutDialogs.h"
#include "shell/MainFrame.h"
#include "shell/RibbonTable.h"
#include "shell/StationDialogs.h"
#include "shell/SunriseSunsetDlg.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/PrivateDesktop.h"
#include "tests/gui/WxTestApp.h"

namespace {

class DialogTextTest : public tvtest::CWxTestSuite {};

// The glyphs Pango finds no font for when GTK lays out the button's caption
// (each would be drawn as a box with the character's code).
int UnknownGlyphs(wxWindow* pButton)
{
    PangoLayout* pLayout = gtk_widget_create_pango_layout(pButton->m_widget, pButton->GetLabel().utf8_str());
    const int n = pango_layout_get_unknown_glyphs_count(pLayout);
    g_object_unref(pLayout);
    return n;
}

} // namespace

TEST_F(DialogTextTest, CaptionSymbolsAreDrawnByAnInstalledFont)
{
    COptions options;
    options.SetDefaults(true);
    CLayoutConfigurationDlg layouts(nullptr, options);
    wxWindow* pSave = layouts.FindWindow(wxID_OK);
    ASSERT_NE(pSave, nullptr);
    EXPECT_EQ(pSave->GetLabel().utf8_string(), "\xF0\x9F\x92\xBE  Save");
    EXPECT_EQ(UnknownGlyphs(pSave), 0) << "the floppy disk of \"Save\" is a missing-glyph box";

    CStationDlg home(nullptr, true, 51.5, -0.1, "", "Home", "", "");
    wxWindow* pCities = home.FindWindow(CStationDlg::IDC_WORLD_CITIES);
    ASSERT_NE(pCities, nullptr);
    EXPECT_EQ(UnknownGlyphs(pCities), 0) << "the folder of \"World Cities\" is a missing-glyph box";
    // The longitude shows blanks where it has no digit, not the mask's "_".
    EXPECT_EQ(home.m_pLongitude->GetWindowText(), "  0.10000000");
}

TEST_F(DialogTextTest, SunriseTableShowsEveryColumnWhole)
{
    CSunriseSunsetDlg dlg(nullptr, 51.5, -0.1);
    int nColumns = 0;
    for (int i = 0; i < dlg.m_pList->GetColumnCount(); ++i)
        nColumns += dlg.m_pList->GetColumnWidth(i);
    EXPECT_LE(nColumns, dlg.m_pList->GetClientSize().x) << "the last column is cut at the right";
}

namespace {
class RibbonTextTest : public guitest::CDesktopProgramTest {};
} // namespace

TEST_F(RibbonTextTest, EveryPanelIsAsWideAsItsNameAndHoldsItsControlsWhole)
{
    if (!guitest::IsOnPrivateDesktop()) return guitest::RunOnPrivateDesktop();
    CMyMFCRibbonBar* pBar = m_pFrame->GetRibbonBar();
    wxClientDC dc(pBar);
    dc.SetFont(pBar->GetArtProvider()->GetFont(wxRIBBON_ART_PANEL_LABEL_FONT));
    std::set<std::string> setTabs;
    for (const SRibbonRow& row : GetRibbonTable())
        if (row.eKind == ERibbonKind::Category) setTabs.insert(row.pszLabel);
    int nPanels = 0;
    for (const std::string& strTab : setTabs) {
        wxRibbonPage* pPage = pBar->FindPage(wxString::FromUTF8(strTab));
        if (!pPage) continue;
        pBar->SetActivePage(pPage);
        EXPECT_TRUE(guitest::PaintedOnScreen(pPage)) << strTab; // after the layout that placed its panels
        for (wxRibbonPanel* pPanel : CMyMFCRibbonBar::GetPanels(pPage)) {
            if (pPanel->IsMinimised()) continue;
            ++nPanels;
            EXPECT_GE(pPanel->GetSize().x, dc.GetTextExtent(pPanel->GetLabel()).x + 4)
                << strTab << "/" << pPanel->GetLabel().utf8_string() << " cuts its name";
            // Every control lies whole inside its panel (above its bottom edge).
            for (wxWindow* pChild : pPanel->GetChildren()) {
                if (pChild->IsShown()) {
                    EXPECT_LE(pChild->GetRect().GetBottom(), pPanel->GetClientSize().y - 1)
                        << strTab << "/" << pPanel->GetLabel().utf8_string() << " cuts a control at its bottom";
                }
            }
        }
    }
    EXPECT_GT(nPanels, 20);
}
