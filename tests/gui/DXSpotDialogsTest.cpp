// The DX-spot dialogs under Xvfb: the country list, the definition editor's
// filters and verdicts, the defaults dialog and its file, the manager's list
// operations on the favourites file, and the frame's "Manager" and "Add..."
// commands run modally.
#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/AppFolders.h"
#include "core/gui/MyControls.h"
#include "core/gui/MyListCtrl.h"
#include "feeds/DXCCEntities.h"
#include "feeds/DXSpotFavourites.h"
#include "shell/DXSpotDialogs.h"
#include "support/TestSupport.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

class DXSpotDialogsTest : public guitest::CProgramTest {};

const std::string kWarn = "\xE2\x9A\xA0 ";
const std::string kValid = "\xE2\x9C\x93 Valid";

std::string Label(const wxStaticText* p)
{
    return p->GetLabel().utf8_string();
}
std::string Value(const wxTextCtrl* p)
{
    return p->GetValue().utf8_string();
}

// Types a text into an edit as the user does (a change event).
void Type(wxTextCtrl* p, const std::string& str)
{
    p->SetValue(wxString::FromUTF8(str));
}

// Runs fn on the first shown dialog of type T once the event loop runs.
template <class T, class Fn>
void WhenShown(Fn fn)
{
    wxTheApp->CallAfter([fn] {
        for (wxWindow* pWnd : wxTopLevelWindows)
            if (T* p = dynamic_cast<T*>(pWnd); p && p->IsShown()) {
                fn(*p);
                return;
            }
        ADD_FAILURE() << "no dialog";
    });
}

} // namespace

TEST_F(DXSpotDialogsTest, CountryDialogListsTheEntitiesAndReturnsTheChoice)
{
    CDXSpotCountryDlg none(m_pFrame, 0);
    EXPECT_EQ(none.m_pList->GetCount(), GetDXCCEntityCodes().size());
    EXPECT_EQ(none.m_pList->GetSelection(), wxNOT_FOUND);
    EXPECT_FALSE(none.m_pOK->IsEnabled());

    CDXSpotCountryDlg dlg(m_pFrame, 1);
    ASSERT_NE(dlg.m_pList->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(dlg.m_pList->GetStringSelection().utf8_string(), "Canada");
    EXPECT_TRUE(dlg.m_pOK->IsEnabled());
    // Sorted by name; picking Germany returns its code and name.
    const int nGermany = dlg.m_pList->FindString("Federal Republic Of Germany");
    ASSERT_NE(nGermany, wxNOT_FOUND);
    EXPECT_LT(dlg.m_pList->FindString("Canada"), nGermany);
    dlg.m_pList->SetSelection(nGermany);
    dlg.Show();
    wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
    dlg.OnOK(ok);
    EXPECT_EQ(dlg.m_nCode, 230);
    EXPECT_EQ(dlg.m_strName, "Federal Republic Of Germany");
}

TEST_F(DXSpotDialogsTest, DefinitionDialogFiltersValidatesAndKeepsTheFlags)
{
    CDXSpotDefinition defn;
    defn.SetTopic("pskr/filter/v2/20m/+/+/+/+/+/+/+");
    CDXSpotDefnDlg dlg(m_pFrame, defn, false);
    EXPECT_EQ(dlg.m_pBand->GetStringSelection().utf8_string(), "20m");
    EXPECT_TRUE(dlg.m_pBand->IsEnabled());
    EXPECT_EQ(dlg.GetDefinition().m_strMode, dlg.m_pMode->GetString(0).utf8_string()); // empty mode: the first
    EXPECT_FALSE(dlg.m_pModeCheck->GetValue());

    // A call typed in lower case with a "/" and a blank: upper case, "/" kept,
    // the blank gone, one beep, its flag on.
    Type(dlg.m_pRxCall, "dl1abc/p x");
    EXPECT_EQ(Value(dlg.m_pRxCall), "DL1ABC/PX");
    EXPECT_EQ(dlg.m_nBeeps, 1);
    EXPECT_TRUE(dlg.m_pRxCallCheck->GetValue());
    EXPECT_EQ(Label(dlg.m_pVerdict), kValid);
    EXPECT_TRUE(dlg.m_pOK->IsEnabled());
    EXPECT_EQ(dlg.GetDefinition().GetTopic(), "pskr/filter/v2/20m/+/+/DL1ABC.PX/+/+/+/+");

    // A three-character receiver square turns its flag on and is refused.
    Type(dlg.m_pRxSquare, "fn3");
    EXPECT_EQ(Value(dlg.m_pRxSquare), "FN3");
    EXPECT_TRUE(dlg.m_pRxSquareCheck->GetValue());
    EXPECT_EQ(Label(dlg.m_pVerdict).rfind(kWarn + "20m: Invalid receiver locator", 0), 0u) << Label(dlg.m_pVerdict);
    EXPECT_FALSE(dlg.m_pOK->IsEnabled());

    // Unchecking keeps the text; the topic has "+" for that level.
    dlg.m_pRxSquareCheck->SetValue(false);
    wxCommandEvent check(wxEVT_CHECKBOX, CDXSpotDefnDlg::IDC_RX_SQUARE_CHECK);
    dlg.ProcessWindowEvent(check);
    EXPECT_EQ(Value(dlg.m_pRxSquare), "FN3");
    EXPECT_TRUE(dlg.m_pOK->IsEnabled());
    EXPECT_EQ(dlg.GetDefinition().GetTopic(), "pskr/filter/v2/20m/+/+/DL1ABC.PX/+/+/+/+");

    // The sender country from the country dialog.
    dlg.m_fnChooseCountry = [](wxWindow*, int& nCode, std::string& strName) {
        EXPECT_EQ(nCode, 0);
        nCode = 291;
        strName = GetDXCCEntityName(291);
        return true;
    };
    wxCommandEvent button(wxEVT_BUTTON, CDXSpotDefnDlg::IDC_TX_COUNTRY_BUTTON);
    dlg.ProcessWindowEvent(button);
    EXPECT_EQ(Value(dlg.m_pTxCountry), "United States Of America");
    EXPECT_TRUE(dlg.m_pTxCountryCheck->GetValue());
    EXPECT_EQ(dlg.GetDefinition().GetTopic(), "pskr/filter/v2/20m/+/+/DL1ABC.PX/+/+/291/+");
}

TEST_F(DXSpotDialogsTest, DefinitionDialogWithoutABandAndWithTooWideAFilter)
{
    // "+" for the band: the band box holds "All" only and is disabled; the
    // band stays off.
    CDXSpotDefinition defn;
    defn.SetTopic("pskr/filter/v2/+/+/+/+/+/FN31/+/+");
    CDXSpotDefnDlg dlg(m_pFrame, defn, false);
    EXPECT_EQ(dlg.m_pBand->GetCount(), 1u);
    EXPECT_EQ(dlg.m_pBand->GetString(0).utf8_string(), "All");
    EXPECT_FALSE(dlg.m_pBand->IsEnabled());
    EXPECT_FALSE(dlg.m_pBandCheck->IsEnabled());
    EXPECT_FALSE(dlg.m_pBandCheck->GetValue());
    EXPECT_EQ(Label(dlg.m_pVerdict), kValid);

    // FT8 as the only restriction on all bands asks for too much.
    dlg.m_pRxSquareCheck->SetValue(false);
    wxCommandEvent check(wxEVT_CHECKBOX, CDXSpotDefnDlg::IDC_RX_SQUARE_CHECK);
    dlg.ProcessWindowEvent(check);
    dlg.m_pMode->SetValue("ft8");
    EXPECT_EQ(dlg.m_pMode->GetValue().utf8_string(), "FT8");
    EXPECT_TRUE(dlg.m_pModeCheck->GetValue());
    EXPECT_EQ(Label(dlg.m_pVerdict),
              kWarn + "All bands: Select at least one Receiver or Sender field to reduce the bandwidth");
    EXPECT_FALSE(dlg.m_pOK->IsEnabled());

    // A band-fixed definition keeps its band box disabled.
    CDXSpotDefinition band;
    band.m_bBand = true;
    band.m_strBand = "40m";
    CDXSpotDefnDlg fixed(m_pFrame, band, true);
    EXPECT_EQ(fixed.m_pBand->GetStringSelection().utf8_string(), "40m");
    EXPECT_FALSE(fixed.m_pBand->IsEnabled());
}

TEST_F(DXSpotDialogsTest, DefaultsDialogChecksTheSquaresAndKeepsItsFile)
{
    const auto path = tvtest::MakeTempDir("dxdefaults") / "Default_DXSpots.xml";
    CDXSpotDefaultsDlg dlg(m_pFrame, "fn31pr", path);
    EXPECT_EQ(Value(dlg.m_apSquare[0]), "FN31");
    EXPECT_EQ(Value(dlg.m_apCountry[0]), "Canada");
    EXPECT_EQ(Value(dlg.m_apCountry[4]), "United States Of America");
    EXPECT_EQ(Label(dlg.m_pVerdict), kValid);

    Type(dlg.m_apSquare[1], "jo");
    EXPECT_TRUE(dlg.m_apSquareCheck[1]->GetValue());
    EXPECT_EQ(Label(dlg.m_pVerdict), kWarn + "Locator 2 [JO] is not valid");
    EXPECT_FALSE(dlg.m_pOK->IsEnabled());
    Type(dlg.m_apSquare[1], "jo31ab");
    EXPECT_EQ(Label(dlg.m_pVerdict), kWarn + "Locator 2 [JO31AB] must contain 4 characters, e.g. FN31");
    Type(dlg.m_apSquare[1], "JO31");
    EXPECT_TRUE(dlg.m_pOK->IsEnabled());

    // Country 3 chosen, then unchecked: its code stays in the file.
    dlg.m_fnChooseCountry = [](wxWindow*, int& nCode, std::string& strName) {
        nCode = 339;
        strName = GetDXCCEntityName(339);
        return true;
    };
    wxCommandEvent button(wxEVT_BUTTON, CDXSpotDefaultsDlg::kCountryButtons[2]);
    dlg.ProcessWindowEvent(button);
    EXPECT_TRUE(dlg.m_apCountryCheck[2]->GetValue());
    dlg.m_apCountryCheck[2]->SetValue(false);
    dlg.UpdateState();

    dlg.Show();
    wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
    dlg.OnOK(ok);
    EXPECT_EQ(dlg.m_aSquares, (CStringArray{"FN31", "JO31"}));
    EXPECT_EQ(dlg.m_anCodes, (std::vector<int>{1}));
    CDXSpotDefaults back;
    ASSERT_TRUE(LoadDXSpotDefaults(back, path));
    EXPECT_EQ(back.astrSquare[1], "JO31");
    EXPECT_TRUE(back.abSquare[1]);
    EXPECT_EQ(back.anCountry[2], 339);
    EXPECT_FALSE(back.abCountry[2]);
}

// Before any test that builds a list control without painting it: the GTK
// renderer keeps the header widget of the first wxWidgets start in this
// process, so a later start that paints a list header needs the whole run
// to itself (ctest runs every test in its own process anyway).
TEST_F(DXSpotDialogsTest, ManagerAndAddCommandsRebuildTheRibbon)
{
    ASSERT_TRUE(SaveDXSpotDefinitions({"pskr/filter/v2/20m/+/+/+/+/+/+/+"}));
    // "Manager": closing it (Cancel) rebuilds the ribbon from the file.
    WhenShown<CDXSpotManager>([](CDXSpotManager& dlg) {
        EXPECT_EQ(dlg.GetTopics().size(), 1u);
        dlg.EndModal(wxID_CANCEL);
    });
    ASSERT_TRUE(m_pFrame->ExecuteCommand(436));
    EXPECT_EQ(m_pFrame->GetView()->m_aDXSpotTopics, (CStringArray{"pskr/filter/v2/20m/+/+/+/+/+/+/+"}));

    // "Add..." under 40m: a definition for the band, saved and offered.
    WhenShown<CDXSpotDefnDlg>([](CDXSpotDefnDlg& dlg) {
        EXPECT_FALSE(dlg.m_pBand->IsEnabled());
        dlg.m_pTxSquare->SetValue("io91");
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        dlg.OnOK(ok);
    });
    ASSERT_TRUE(m_pFrame->ExecuteCommand(22641 + 5)); // 40m
    const CStringArray aExpected{"pskr/filter/v2/40m/+/+/+/IO91/+/+/+", "pskr/filter/v2/20m/+/+/+/+/+/+/+"};
    EXPECT_EQ(m_pFrame->GetView()->m_aDXSpotTopics, aExpected);
    CStringArray aFile;
    ASSERT_TRUE(LoadDXSpotDefinitions(aFile));
    EXPECT_EQ(aFile.size(), 2u);
}

TEST_F(DXSpotDialogsTest, ManagerEditsTheListAndSavesIt)
{
    const auto path = tvtest::MakeTempDir("dxmanager") / "DXSpot Definitions.xml";
    const std::string t20 = "pskr/filter/v2/20m/+/+/+/+/+/+/+";
    const std::string t40 = "pskr/filter/v2/40m/FT8/+/+/+/FN31/+/+";
    const std::string tBad = "not/a/topic";
    const std::string t80 = "pskr/filter/v2/80m/+/+/+/+/+/+/291";
    ASSERT_TRUE(SaveDXSpotDefinitions({t20, tBad, t40, t80}, path));

    CDXSpotManager dlg(m_pFrame, "Terravane 0000", path);
    int nAsked = 0;
    bool bAnswer = true;
    dlg.m_fnAsk = [&](const std::string&, const std::string&) {
        ++nAsked;
        return bAnswer;
    };
    // The topic that does not read back gets no row; rows keep their topics.
    ASSERT_EQ(dlg.m_pList->GetItemCount(), 3);
    EXPECT_EQ(dlg.TopicOfRow(1), 2);
    EXPECT_EQ(dlg.m_pList->GetItemText(1, 0), "40m");
    EXPECT_EQ(dlg.m_pList->GetItemText(1, 1), "FT8");
    EXPECT_EQ(dlg.m_pList->GetItemText(1, 2), "+");
    EXPECT_EQ(dlg.m_pList->GetItemText(1, 6), "FN31");
    EXPECT_EQ(dlg.m_pList->GetItemText(2, 7), "United States Of America");
    EXPECT_EQ(dlg.m_pList->GetItemText(1, 8), t40);
    EXPECT_EQ(Value(dlg.m_pClient), "Terravane 0000");
    EXPECT_EQ(Label(dlg.m_pStatus), "Status:    Not connected\nLast spot: 0.000s");
    EXPECT_EQ(Label(dlg.m_pCounts).rfind("Spots received on this computer: all time ", 0), 0u);

    // Cancel right after opening asks nothing. (The dialog is not shown: its
    // closing only records the result.)
    wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
    dlg.OnCancel(cancel);
    EXPECT_EQ(nAsked, 0);
    EXPECT_EQ(dlg.GetReturnCode(), wxID_CANCEL);
    dlg.SetReturnCode(0);

    // Edit the 40m row: the stored topic at its index changes.
    dlg.m_fnEditDefinition = [](CDXSpotDefinition& d) {
        d.m_strRxSquare = "JO31";
        return true;
    };
    dlg.m_pList->SelectItem(1, true, true);
    dlg.UpdateState();
    EXPECT_TRUE(dlg.FindWindow(CDXSpotManager::IDC_EDIT)->IsEnabled());
    dlg.OnEdit();
    EXPECT_EQ(dlg.GetTopics()[2], "pskr/filter/v2/40m/FT8/+/+/+/JO31/+/+");

    // Add twice: the second opens with the values of the first.
    std::vector<std::string> aSeen;
    dlg.m_fnEditDefinition = [&](CDXSpotDefinition& d) {
        aSeen.push_back(d.GetTopic());
        d.m_bBand = true;
        d.m_strBand = "15m";
        d.m_bTxCall = true;
        d.m_strTxCall = "K1ABC";
        return true;
    };
    dlg.OnAdd();
    dlg.OnAdd();
    ASSERT_EQ(aSeen.size(), 2u);
    EXPECT_EQ(aSeen[1], "pskr/filter/v2/15m/+/K1ABC/+/+/+/+/+");
    ASSERT_EQ(dlg.GetTopics().size(), 6u);

    // Delete exactly the chosen rows (the 20m and the 80m ones).
    dlg.m_pList->SelectItem(0, true, true);
    dlg.m_pList->SelectItem(2, true);
    dlg.OnDelete();
    EXPECT_EQ(dlg.GetTopics(),
              (CStringArray{tBad, "pskr/filter/v2/40m/FT8/+/+/+/JO31/+/+", "pskr/filter/v2/15m/+/K1ABC/+/+/+/+/+",
                            "pskr/filter/v2/15m/+/K1ABC/+/+/+/+/+"}));

    // Sort removes the duplicate.
    dlg.OnSort();
    EXPECT_EQ(std::count(dlg.GetTopics().begin(), dlg.GetTopics().end(), "pskr/filter/v2/15m/+/K1ABC/+/+/+/+/+"), 1);

    // Cancel now asks; No keeps the dialog open, Save writes the list.
    bAnswer = false;
    dlg.OnCancel(cancel);
    EXPECT_EQ(nAsked, 2); // the delete and this
    EXPECT_EQ(dlg.GetReturnCode(), 0);
    wxCommandEvent save(wxEVT_BUTTON, wxID_OK);
    dlg.OnSave(save);
    CStringArray aBack;
    ASSERT_TRUE(LoadDXSpotDefinitions(aBack, path));
    EXPECT_EQ(aBack, dlg.GetTopics());

    // Deleting everything and saving writes an empty list.
    CDXSpotManager again(m_pFrame, "", path);
    again.m_fnAsk = [](const std::string&, const std::string&) { return true; };
    for (int i = 0; i < again.m_pList->GetItemCount(); ++i)
        again.m_pList->SelectItem(i, true);
    again.OnDelete();
    again.OnSave(save);
    aBack = {"x"};
    ASSERT_TRUE(LoadDXSpotDefinitions(aBack, path));
    EXPECT_EQ(aBack, (CStringArray{tBad})); // the row-less topic was not chosen
}

TEST(DXSpotManagerTexts, StatusAndCounts)
{
    EXPECT_EQ(DXSpotManagerStatusText(true, 12345), "Status:    Connected\nLast spot: 12.345s");
    EXPECT_EQ(DXSpotManagerCountsText(1234567, 0),
              "Spots received on this computer: all time 1,234,567, current session 0");
}
