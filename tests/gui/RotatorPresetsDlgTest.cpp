// The rotator presets dialogs under Xvfb: the "Bearing" editor's locator form,
// bearing and generated titles, and the "Presets" manager's order, sorts,
// show marks and the values remembered for the next preset added.
#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/gui/MyControls.h"
#include "core/gui/MyListCtrl.h"
#include "shell/RotatorPresetsDlg.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

class RotatorPresetsDlgTest : public guitest::CProgramTest {};

std::vector<std::string> Titles(const CRotatorPresetList& list)
{
    std::vector<std::string> astr;
    for (const CRotatorPreset& p : list.GetPresets())
        astr.push_back(p.m_strTitle);
    return astr;
}

} // namespace

TEST_F(RotatorPresetsDlgTest, BearingEditorNormalisesTheLocatorAndWorksOutItsBearing)
{
    // Home in London; the preset is given in degrees.
    CRotatorBearingDlg dlg(m_pFrame, {true, false, true, "", "East", 135}, 51.5, -0.12);
    EXPECT_EQ(dlg.m_pBearings->GetSelectedItemData(), 135);
    EXPECT_EQ(dlg.m_pBearings->GetCount(), 360u);
    EXPECT_EQ(dlg.m_pBearings->GetString(90).utf8_string(), "90\xC2\xB0");
    EXPECT_FALSE(dlg.m_pLocatorEdit->IsEnabled());
    EXPECT_TRUE(dlg.m_pOK->IsEnabled());

    // Auto with degrees: the title is the entry's text.
    dlg.m_pAuto->SetValue(true);
    dlg.m_pBearings->SelectByItemData(90);
    dlg.UpdateState();
    EXPECT_EQ(dlg.m_pTitle->GetValue().utf8_string(), "90\xC2\xB0");
    EXPECT_FALSE(dlg.m_pTitle->IsEnabled());

    // Locator: typed text is normalised with the caret kept in place.
    dlg.m_pLocator->SetValue(true);
    dlg.m_pLocatorEdit->ChangeValue("fn31pr5");
    dlg.m_pLocatorEdit->SetInsertionPoint(3);
    dlg.UpdateState();
    EXPECT_EQ(dlg.m_pLocatorEdit->GetValue().utf8_string(), "FN31pr");
    EXPECT_EQ(dlg.m_pLocatorEdit->GetInsertionPoint(), 3);
    EXPECT_EQ(dlg.m_pStatus->GetLabel().utf8_string(), "");
    const int nBearing = PresetBearingFromLocator(51.5, -0.12, "FN31pr");
    EXPECT_EQ(dlg.m_pBearings->GetSelectedItemData(), nBearing);
    EXPECT_EQ(dlg.m_pTitle->GetValue().utf8_string(), "FN31pr " + std::to_string(nBearing) + "\xC2\xB0");
    EXPECT_TRUE(dlg.m_pOK->IsEnabled());

    // An invalid locator says so and keeps OK disabled.
    dlg.m_pLocatorEdit->ChangeValue("ZZ99");
    dlg.UpdateState();
    EXPECT_EQ(dlg.m_pStatus->GetLabel().utf8_string(), "\xE2\x9A\xA0 Invalid");
    EXPECT_FALSE(dlg.m_pOK->IsEnabled());
}

TEST_F(RotatorPresetsDlgTest, BearingEditorOkStoresThePresetShown)
{
    CRotatorBearingDlg dlg(m_pFrame, {true, false, false, "", "East", 135}, 0.0, 0.0);
    dlg.Show();
    wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
    dlg.OnOK(ok);
    EXPECT_EQ(dlg.GetPreset(), (CRotatorPreset{true, false, true, "", "East", 135}));

    // A locator whose bearing rounds to 360 selects no entry and stores 0.
    CRotatorBearingDlg north(m_pFrame, {false, true, true, "IK90xa", "", 0}, 0.0, 0.0);
    north.Show();
    north.UpdateState();
    EXPECT_EQ(north.m_pBearings->GetSelection(), wxNOT_FOUND);
    north.OnOK(ok);
    EXPECT_EQ(north.GetPreset().m_nBearing, 0);
    EXPECT_EQ(north.GetPreset().m_strTitle, "IK90xa 360\xC2\xB0");
}

TEST_F(RotatorPresetsDlgTest, ManagerOrdersSortsAndShows)
{
    CRotatorPresetList list;
    list.Add({true, false, true, "", "b", 30});
    list.Add({true, false, true, "", "A", 10});
    list.Add({true, false, true, "", "c", 20});
    CMySettingsStore& settings = wxGetApp().m_settings;
    CRotatorBearingsDlg dlg(m_pFrame, list, settings, 0.0, 0.0);
    EXPECT_EQ(dlg.m_pList->GetItemCount(), 3);
    EXPECT_EQ(dlg.m_pList->GetItemText(1, 1), "A");
    EXPECT_EQ(dlg.m_pList->GetItemText(1, 2), "10");
    dlg.UpdateState();
    EXPECT_FALSE(dlg.FindWindow(CRotatorBearingsDlg::IDC_EDIT)->IsEnabled());
    EXPECT_TRUE(dlg.FindWindow(CRotatorBearingsDlg::IDC_SORT_TITLE)->IsEnabled());

    // The second moves up, first, and stays selected.
    dlg.m_pList->SelectItem(1, true, true);
    dlg.UpdateState();
    EXPECT_TRUE(dlg.FindWindow(CRotatorBearingsDlg::IDC_UP)->IsEnabled());
    dlg.OnUp();
    EXPECT_EQ(Titles(dlg.GetList()), (std::vector<std::string>{"A", "b", "c"}));
    EXPECT_EQ(dlg.m_pList->GetSelectedItems(), std::vector<int>{0});
    dlg.UpdateState();
    EXPECT_FALSE(dlg.FindWindow(CRotatorBearingsDlg::IDC_UP)->IsEnabled());

    dlg.OnSortDegree();
    EXPECT_EQ(Titles(dlg.GetList()), (std::vector<std::string>{"A", "c", "b"}));
    dlg.OnSortTitle();
    EXPECT_EQ(Titles(dlg.GetList()), (std::vector<std::string>{"A", "b", "c"}));

    // Unticked rows are not shown; editing one shows it again.
    dlg.m_pList->SetCheck(2, false);
    dlg.m_pList->SelectItem(2, true, true);
    dlg.m_fnEditPreset = [](CRotatorPreset& p) {
        p.m_bShow = true;
        p.m_strTitle = "edited";
        return true;
    };
    dlg.OnEdit();
    EXPECT_TRUE(dlg.GetList()[2].m_bShow);
    EXPECT_EQ(dlg.GetList()[2].m_strTitle, "edited");
    dlg.m_pList->SetCheck(1, false);
    wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
    dlg.Show();
    dlg.OnOK(ok);
    EXPECT_FALSE(dlg.GetList()[1].m_bShow);
    EXPECT_TRUE(dlg.GetList()[0].m_bShow);

    // Delete the selected rows.
    dlg.m_pList->SelectItem(0, true, true);
    dlg.m_pList->SelectItem(2, true);
    dlg.OnDelete();
    EXPECT_EQ(Titles(dlg.GetList()), std::vector<std::string>{"b"});
}

TEST_F(RotatorPresetsDlgTest, AddRemembersTheAutoAndDegreesChoices)
{
    CMySettingsStore& settings = wxGetApp().m_settings;
    CRotatorBearingsDlg dlg(m_pFrame, CRotatorPresetList(), settings, 0.0, 0.0);
    CRotatorPreset seen;
    dlg.m_fnEditPreset = [&](CRotatorPreset& p) {
        seen = p;
        p.m_bTitleDefault = true;
        p.m_bTypeBearing = false;
        p.m_strLocator = "JO01aa";
        p.m_strTitle = "new";
        return true;
    };
    dlg.OnAdd();
    EXPECT_EQ(seen, CRotatorPreset{}); // a new preset's defaults first
    ASSERT_EQ(dlg.GetList().GetCount(), 1u);
    int n = -1;
    EXPECT_TRUE(settings.Read("CRotatorBearingsDlg::Add::Default", n));
    EXPECT_EQ(n, 1);
    EXPECT_TRUE(settings.Read("CRotatorBearingsDlg::Add::TypeBearing", n));
    EXPECT_EQ(n, 0);
    dlg.OnAdd();
    EXPECT_TRUE(seen.m_bTitleDefault);
    EXPECT_FALSE(seen.m_bTypeBearing);

    // Cancel in the editor adds nothing.
    dlg.m_fnEditPreset = [](CRotatorPreset&) { return false; };
    dlg.OnAdd();
    EXPECT_EQ(dlg.GetList().GetCount(), 2u);
}
