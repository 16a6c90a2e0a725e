// The dialog controls at work in a small dialog: a virtual report list of
// 23,000 rows with bands and a highlighted row, a list with check boxes, a
// coloured static text, a sorted combo box with item data, a masked edit for
// a latitude, a button with an icon, the file dialogs, and a dialog put back
// where it was left. The tests that read the screen back or click through
// the X server run on a private desktop each (PrivateDesktop.h): on the
// shared screen another test's window may stand over the dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/sizer.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <filesystem>

#include "core/AtomicFile.h"
#include "core/SettingsStore.h"
#include "core/gui/MyControls.h"
#include "core/gui/MyListCtrl.h"
#include "support/TestSupport.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/PrivateDesktop.h"
#include "tests/gui/WxTestApp.h"

#include <gtk/gtk.h>

namespace fs = std::filesystem;

namespace {

constexpr int kCities = 23000;

// A list that records what it would open or report instead of showing it,
// compares column 0 for sorting, and shows its cell attributes to the test.
class CTestList : public CFlickerFreeListCtrl {
public:
    using CFlickerFreeListCtrl::CFlickerFreeListCtrl;

    wxColour CellBack(int nRow) const { return OnGetItemColumnAttr(nRow, 0)->GetBackgroundColour(); }
    wxColour CellText(int nRow) const { return OnGetItemColumnAttr(nRow, 1)->GetTextColour(); }

    std::vector<std::string> m_astrOpened;
    std::vector<std::string> m_astrErrors;

protected:
    int OnCompareItems(const SListRow& a, const SListRow& b, int nColumn) const override
    {
        return nColumn == 0 ? a.astrCells[0].compare(b.astrCells[0]) : 0;
    }
    bool OpenExportedFile(const std::string& strPath) override
    {
        m_astrOpened.push_back(strPath);
        return true;
    }
    void ShowExportError(const std::string& strText) override { m_astrErrors.push_back(strText); }
};

// The test dialog: every control once, laid out in a column.
class CControlsTestDlg : public wxDialog {
public:
    CControlsTestDlg()
        : wxDialog(nullptr, wxID_ANY, "Dialog controls", wxPoint(40, 40), wxSize(640, 720),
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER)
    {
        auto* pSizer = new wxBoxSizer(wxVERTICAL);
        m_pCities = new CTestList(this, wxID_ANY, wxDefaultPosition, wxSize(600, 260));
        m_pCities->SetBackgroundColour(*wxWHITE);
        m_pCities->SetForegroundColour(*wxBLACK);
        m_pCities->SetFont(CTerravaneApp::CreateMonospaceFont(10));
        m_pCities->m_nBandRows = 2;
        m_pCities->InsertColumn(0, "City");
        m_pCities->InsertColumn(1, "Country");
        m_pCities->InsertColumn(2, "Population", EListAlign::Right);
        m_pCities->InsertColumn(3, "");
        pSizer->Add(m_pCities, 1, wxEXPAND | wxALL, 4);

        m_pChecks = new CTestList(this, wxID_ANY, wxDefaultPosition, wxSize(600, 100));
        m_pChecks->EnableCheckBoxes();
        m_pChecks->InsertColumn(0, "Name");
        m_pChecks->InsertColumn(1, "NORAD");
        m_pChecks->AddRow({"ISS", "25544"}, 0, true);
        m_pChecks->AddRow({"AO-7", "7530"}, 1, false);
        pSizer->Add(m_pChecks, 0, wxEXPAND | wxALL, 4);

        m_pStatic = new CMyStatic(this, wxID_ANY, "12:34:56 UTC", wxDefaultPosition, wxSize(200, 30));
        m_pStatic->SetColours(MakeColorRef(255, 255, 255), MakeColorRef(0, 0, 0));
        pSizer->Add(m_pStatic, 0, wxALL, 4);

        m_pCombo = new CMyComboBox(this, wxID_ANY, wxDefaultPosition, wxSize(200, -1), wxCB_READONLY | wxCB_SORT);
        pSizer->Add(m_pCombo, 0, wxALL, 4);

        m_pLatitude = new CMyMFCMaskedEdit(this, wxID_ANY, wxDefaultPosition, wxSize(200, -1));
        m_pLatitude->SetFont(CTerravaneApp::CreateMonospaceFont(10));
        m_pLatitude->EnableMask(" dd dddddddd", " __.________");
        pSizer->Add(m_pLatitude, 0, wxALL, 4);

        m_pButton = new CMyMFCButton(this, wxID_ANY, "Export");
        pSizer->Add(m_pButton, 0, wxALL, 4);
        SetSizer(pSizer);
        Layout();
    }

    CTestList* m_pCities = nullptr;
    CTestList* m_pChecks = nullptr;
    CMyStatic* m_pStatic = nullptr;
    CMyComboBox* m_pCombo = nullptr;
    CMyMFCMaskedEdit* m_pLatitude = nullptr;
    CMyMFCButton* m_pButton = nullptr;
};

// The colour the X server shows at a point of a window (client coordinates).
wxColour ScreenColour(wxWindow* pWnd, wxPoint pt)
{
    const wxImage image = guitest::GrabScreen(wxRect(pWnd->ClientToScreen(pt), wxSize(1, 1)));
    return image.IsOk() ? wxColour(image.GetRed(0, 0), image.GetGreen(0, 0), image.GetBlue(0, 0)) : wxColour();
}

// Waits until the screen shows the colour at the point (the paint that
// shows it comes from the event loop).
bool ScreenShows(wxWindow* pWnd, wxPoint pt, const wxColour& colour)
{
    wxColour last;
    const bool bOk = guitest::RunUntil([&] {
        last = ScreenColour(pWnd, pt);
        return last == colour;
    });
    if (!bOk)
        ADD_FAILURE() << "the screen shows " << last.GetAsString(wxC2S_HTML_SYNTAX).utf8_string() << ", not "
                      << colour.GetAsString(wxC2S_HTML_SYNTAX).utf8_string();
    return bOk;
}

// Ends a dialog with nResult once it runs modally (asked every 20 ms: a
// timer runs only in a running loop, the dialog's own once it is modal).
class CAnswerWhenModal {
public:
    CAnswerWhenModal(wxDialog& dlg, int nResult)
    {
        m_timer.Bind(wxEVT_TIMER, [this, &dlg, nResult](wxTimerEvent&) {
            if (!dlg.IsModal()) return;
            m_timer.Stop();
            dlg.EndModal(nResult);
        });
        m_timer.Start(20);
    }

private:
    wxTimer m_timer;
};

class DialogControlsTest : public tvtest::CWxTestSuite {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_bWxOk) << "no display (run under xvfb-run)";
        m_pDlg = new CControlsTestDlg();
        // The cities, filled in bulk as the city dialog does.
        CListRows& rows = m_pDlg->m_pCities->GetRows();
        rows.Reserve(kCities);
        for (int i = 0; i < kCities; ++i)
            rows.AddRow({"City " + std::to_string(kCities - i), i % 2 ? "Andorra" : "United Kingdom",
                         std::to_string(1000 + i), ""},
                        i);
        m_pDlg->m_pCities->RowsChanged();
        m_pDlg->Show();
        EXPECT_TRUE(guitest::RunUntil([this] { return m_pDlg->IsShownOnScreen(); }));
        EXPECT_TRUE(guitest::PaintedOnScreen(m_pDlg));
    }
    void TearDown() override
    {
        if (m_pDlg) m_pDlg->Destroy();
        wxYield();
    }

    CControlsTestDlg* m_pDlg = nullptr;
};

// The dialog on a private desktop.
class DialogControlsScreenTest : public guitest::COnPrivateDesktop<DialogControlsTest> {
protected:
    void SetUp() override
    {
        COnPrivateDesktop::SetUp();
        if (!guitest::IsOnPrivateDesktop()) return;
        // wxWidgets holds a dialog back until the window manager has told
        // the size of its frame, the window manager maps it later still, and
        // the dialog lays its controls out after that: where they stand is
        // known once the X server shows the dialog and each has its size.
        ASSERT_TRUE(guitest::RunUntil([&] {
            GdkWindow* pWindow = gtk_widget_get_window(m_pDlg->GetHandle());
            const wxWindowList& children = m_pDlg->GetChildren();
            return pWindow && !(gdk_window_get_state(pWindow) & GDK_WINDOW_STATE_WITHDRAWN) &&
                   std::all_of(children.begin(), children.end(),
                               [](const wxWindow* p) { return p->GetClientSize().x > 0 && p->GetClientSize().y > 0; });
        })) << "the dialog was not shown and laid out";
    }
};

} // namespace

TEST_F(DialogControlsTest, LongListIsVirtual)
{
    CTestList& list = *m_pDlg->m_pCities;
    EXPECT_TRUE(list.HasFlag(wxLC_VIRTUAL));
    EXPECT_EQ(list.GetItemCount(), kCities);
    EXPECT_EQ(list.wxListCtrl::GetItemCount(), kCities);
    // The window takes its texts from the rows.
    EXPECT_EQ(list.wxListCtrl::GetItemText(kCities - 1, 0), "City 1");
    EXPECT_EQ(list.wxListCtrl::GetItemText(1, 1), "Andorra");
    EXPECT_EQ(list.GetItemData(7), 7);

    // Item calls keep the window in step.
    EXPECT_EQ(list.InsertItem(0, "Aachen", 99), 0);
    list.SetItemText(0, 1, "Germany");
    EXPECT_EQ(list.wxListCtrl::GetItemCount(), kCities + 1);
    EXPECT_EQ(list.wxListCtrl::GetItemText(0, 1), "Germany");
    EXPECT_TRUE(list.DeleteItem(0));
    EXPECT_EQ(list.wxListCtrl::GetItemCount(), kCities);
    EXPECT_TRUE(list.DeleteAllItems());
    EXPECT_EQ(list.wxListCtrl::GetItemCount(), 0);
}

TEST_F(DialogControlsScreenTest, BandsOfTwoRowsAndTheHighlightedRow)
{
    if (!guitest::IsOnPrivateDesktop()) return guitest::RunOnPrivateDesktop();
    CTestList& list = *m_pDlg->m_pCities;
    const wxColour shade(247, 247, 244);
    EXPECT_EQ(list.CellBack(0), *wxWHITE);
    EXPECT_EQ(list.CellBack(1), *wxWHITE);
    EXPECT_EQ(list.CellBack(2), shade);
    EXPECT_EQ(list.CellBack(3), shade);
    EXPECT_EQ(list.CellBack(4), *wxWHITE);

    list.m_crHighlightBack = MakeColorRef(0, 0, 128);
    list.m_crHighlightText = MakeColorRef(255, 255, 0);
    list.m_nHighlightRow = 2; // the highlight wins over the band
    list.Refresh();
    EXPECT_EQ(list.CellBack(2), wxColour(0, 0, 128));
    EXPECT_EQ(list.CellText(2), wxColour(255, 255, 0));
    EXPECT_EQ(list.CellText(3), *wxBLACK);

    // As the screen shows it: the band beside the texts of rows 1 and 3.
    wxRect r1, r2, r3;
    ASSERT_TRUE(list.GetItemRect(1, r1));
    ASSERT_TRUE(list.GetItemRect(2, r2));
    ASSERT_TRUE(list.GetItemRect(3, r3));
    const int x = list.GetColumnWidth(0) - 3;
    EXPECT_TRUE(ScreenShows(&list, wxPoint(x, r1.y + r1.height / 2), *wxWHITE));
    EXPECT_TRUE(ScreenShows(&list, wxPoint(x, r2.y + r2.height / 2), wxColour(0, 0, 128)));
    EXPECT_TRUE(ScreenShows(&list, wxPoint(x, r3.y + r3.height / 2), shade));
}

TEST_F(DialogControlsTest, ColumnsFitTheirTextsAndAllButTheLastGetTenMore)
{
    CTestList& list = *m_pDlg->m_pCities;
    list.AutoSizeColumns();
    const int nLast = list.GetColumnCount() - 1;
    for (int c = 0; c < nLast; ++c)
        EXPECT_EQ(list.GetColumnWidth(c), list.GetFittingColumnWidth(c) + 10) << "column " << c;
    EXPECT_EQ(list.GetColumnWidth(nLast), list.GetFittingColumnWidth(nLast));
    // The widest texts fit: "United Kingdom" and "City 23000".
    EXPECT_GT(list.GetColumnWidth(1), list.GetTextExtent("United Kingdom").x);
    EXPECT_GT(list.GetColumnWidth(0), list.GetTextExtent("City 23000").x);
    // A longer text widens its column; the header alone sizes an empty one.
    list.SetItemText(5, 1, "Bosnia and Herzegovina");
    list.AutoSizeColumns();
    EXPECT_GT(list.GetColumnWidth(1), list.GetTextExtent("Bosnia and Herzegovina").x);
    EXPECT_GT(list.GetColumnWidth(nLast), 0);
}

TEST_F(DialogControlsTest, SelectionAndSortingByAHeaderClick)
{
    CTestList& list = *m_pDlg->m_pCities;
    EXPECT_EQ(list.GetFirstSelected(), -1);
    EXPECT_FALSE(list.IsSingleSelection());
    list.SelectItem(kCities - 1); // "City 1"
    EXPECT_EQ(list.GetFirstSelected(), kCities - 1);
    EXPECT_TRUE(list.IsSingleSelection());

    struct SClicks {
        int nClicks = 0;
        bool bAscendingSeen = false;
    };
    auto pClicks = std::make_shared<SClicks>();
    m_pDlg->Bind(wxEVT_LIST_COL_CLICK, [pClicks, pList = &list](wxListEvent&) {
        ++pClicks->nClicks;
        pClicks->bAscendingSeen = pList->IsSortAscending();
    });
    int& nClicks = pClicks->nClicks;
    bool& bAscendingSeen = pClicks->bAscendingSeen;
    const auto click = [&](int nColumn) {
        wxListEvent event(wxEVT_LIST_COL_CLICK, list.GetId());
        event.SetEventObject(&list);
        event.m_col = nColumn;
        list.GetEventHandler()->ProcessEvent(event);
    };
    click(0); // ascending first: "City 1" < "City 10" < ...
    EXPECT_EQ(nClicks, 1);
    EXPECT_TRUE(bAscendingSeen);
    EXPECT_EQ(list.GetSortColumn(), 0);
    EXPECT_EQ(list.GetItemText(0, 0), "City 1");
    EXPECT_EQ(list.GetItemText(1, 0), "City 10");
    // The selection went with its row, and so does the item data.
    EXPECT_EQ(list.GetFirstSelected(), 0);
    EXPECT_EQ(list.GetItemData(0), kCities - 1);

    click(0); // then descending
    EXPECT_FALSE(list.IsSortAscending());
    EXPECT_EQ(list.GetItemText(0, 0), "City 9999");
    EXPECT_EQ(list.GetFirstSelected(), kCities - 1);

    // A column the base comparison calls equal keeps the order.
    const std::string strFirst = list.GetItemText(0, 0);
    click(1);
    EXPECT_EQ(list.GetItemText(0, 0), strFirst);

    list.SelectItem(3);
    EXPECT_FALSE(list.IsSingleSelection());
    EXPECT_EQ(list.GetSelectedItems(), (std::vector<int>{3, kCities - 1}));
    list.SelectItem(3, true, true);
    EXPECT_TRUE(list.IsSingleSelection());
}

TEST_F(DialogControlsTest, ExportWritesTheTextAndOpensItOnlyWhenWritten)
{
    CTestList& list = *m_pDlg->m_pChecks;
    const fs::path dir = tvtest::MakeTempDir("export");
    const std::string strPath = (dir / "Satellites.txt").string();
    ASSERT_TRUE(list.ExportToFile(strPath));
    EXPECT_EQ(list.m_astrOpened, std::vector<std::string>{strPath});
    std::string data;
    ASSERT_TRUE(ReadFileBytes(strPath, data));
    EXPECT_EQ(data, "Name      NORAD\r\n---------------\r\n[X] ISS   25544\r\n[_] AO-7  7530\r\n");

    // A folder that cannot be written: an error, and nothing stale is opened.
    EXPECT_FALSE(list.ExportToFile((dir / "missing" / "Satellites.txt").string()));
    EXPECT_EQ(list.m_astrOpened.size(), 1U);
    ASSERT_EQ(list.m_astrErrors.size(), 1U);
    EXPECT_NE(list.m_astrErrors[0].find("missing"), std::string::npos);

    // The long list exports all its rows.
    const CStringArray aLines = m_pDlg->m_pCities->GetTextLines();
    ASSERT_EQ(aLines.size(), static_cast<std::size_t>(kCities) + 2);
    EXPECT_EQ(aLines[0], "City        Country         Population");
    EXPECT_EQ(aLines[2], "City 23000  United Kingdom        1000");
}

TEST_F(DialogControlsTest, CheckBoxesFollowTheRows)
{
    CTestList& list = *m_pDlg->m_pChecks;
    EXPECT_TRUE(list.HasCheckBoxes());
    EXPECT_TRUE(list.IsItemChecked(0));
    EXPECT_FALSE(list.IsItemChecked(1));
    list.CheckItem(1, true);
    EXPECT_TRUE(list.GetCheck(1));
    EXPECT_TRUE(list.IsItemChecked(1));
    // A check event from the window (a click on the box) reaches the rows
    // and the dialog.
    // The dialog outlives this function (it is destroyed later): the handler
    // keeps its own counter rather than a reference into this frame.
    auto pEvents = std::make_shared<int>(0);
    m_pDlg->Bind(wxEVT_LIST_ITEM_UNCHECKED, [pEvents](wxListEvent&) { ++*pEvents; });
    wxListEvent event(wxEVT_LIST_ITEM_UNCHECKED, list.GetId());
    event.SetEventObject(&list);
    event.m_itemIndex = 0;
    list.GetEventHandler()->ProcessEvent(event);
    EXPECT_FALSE(list.GetCheck(0));
    EXPECT_EQ(*pEvents, 1);
}

TEST_F(DialogControlsScreenTest, StaticTextColoursEnabledAndDisabled)
{
    if (!guitest::IsOnPrivateDesktop()) return guitest::RunOnPrivateDesktop();
    CMyStatic& text = *m_pDlg->m_pStatic;
    EXPECT_EQ(text.GetDrawColours().crText, MakeColorRef(0, 0, 0));
    EXPECT_TRUE(ScreenShows(&text, wxPoint(text.GetClientSize().x - 2, 2), *wxWHITE));
    text.Disable();
    EXPECT_EQ(text.GetDrawColours().crText, MakeColorRef(204, 204, 204));
    text.SetDisabledColours(MakeColorRef(255, 0, 0), MakeColorRef(0, 0, 255));
    EXPECT_EQ(text.GetDrawColours().crBack, MakeColorRef(255, 0, 0));
    EXPECT_TRUE(ScreenShows(&text, wxPoint(text.GetClientSize().x - 2, 2), *wxRED));
    text.Enable();
    EXPECT_TRUE(ScreenShows(&text, wxPoint(text.GetClientSize().x - 2, 2), *wxWHITE));
    text.SetLabel("A longer text than before");
    EXPECT_GT(text.GetBestSize().x, text.GetTextExtent("A longer").x);
}

TEST_F(DialogControlsTest, ComboBoxItemData)
{
    CMyComboBox& combo = *m_pDlg->m_pCombo;
    combo.AddStrings({"Solid", "3D", "Shadow", "Outline"});
    ASSERT_EQ(combo.GetCount(), 4U);
    // Sorted on screen, the data still gives the array index.
    EXPECT_EQ(combo.GetString(0), "3D");
    EXPECT_EQ(combo.GetItemData(0), 1);
    EXPECT_EQ(combo.GetString(3), "Solid");
    EXPECT_EQ(combo.GetItemData(3), 0);

    EXPECT_EQ(combo.GetSelectedItemData(), -1);
    EXPECT_TRUE(combo.SelectByItemData(2));
    EXPECT_EQ(combo.GetStringSelection(), "Shadow");
    EXPECT_FALSE(combo.SelectByItemData(7)); // no such item: selection stays
    EXPECT_EQ(combo.GetStringSelection(), "Shadow");
    EXPECT_EQ(combo.GetSelectedItemData(), 2);
}

TEST_F(DialogControlsTest, MaskedLatitudeTypedAndLeft)
{
    CMyMFCMaskedEdit& edit = *m_pDlg->m_pLatitude;
    EXPECT_EQ(edit.GetWindowText(), " __.________");
    // Typed through the key handler: "5", ".", "1".
    edit.SetInsertionPoint(0);
    for (char ch : std::string("5.1x")) {
        wxKeyEvent key(wxEVT_CHAR);
        key.m_keyCode = ch;
        key.m_uniChar = ch;
        key.SetEventObject(&edit);
        edit.GetEventHandler()->ProcessEvent(key);
    }
    EXPECT_EQ(edit.GetWindowText(), " 5_.1_______");
    wxFocusEvent leave(wxEVT_KILL_FOCUS, edit.GetId());
    leave.SetEventObject(&edit);
    edit.GetEventHandler()->ProcessEvent(leave);
    EXPECT_EQ(edit.GetWindowText(), " 50.10000000");

    edit.SetWindowText(" __.________");
    edit.GetEventHandler()->ProcessEvent(leave);
    EXPECT_EQ(edit.GetWindowText(), " __.________"); // no digit: unchanged

    edit.SetWindowText(" _5.50000000"); // as the station dialog writes 5.5
    EXPECT_EQ(edit.GetWindowText(), " _5.50000000");
}

TEST_F(DialogControlsTest, ButtonIconLoadedOncePerIconAndSize)
{
    CMyMFCButton& button = *m_pDlg->m_pButton;
    const fs::path dir = tvtest::MakeTempDir("icon");
    wxImage image(32, 32);
    image.SetRGB(wxRect(0, 0, 32, 32), 0, 128, 0);
    ASSERT_TRUE(image.SaveFile(wxString((dir / "export.png").string()), wxBITMAP_TYPE_PNG));
    const std::string strIcon = (dir / "export.png").string();

    ASSERT_TRUE(button.SetIconImage(strIcon, 16, 16));
    EXPECT_TRUE(button.SetIconImage(strIcon, 16, 16));
    EXPECT_EQ(button.GetIconLoadCount(), 1);
    const int nDpi = button.GetDPI().x;
    const int nExpected = static_cast<int>(16 * (nDpi > 0 ? nDpi / 96.0 : 1.0) + 0.5);
    EXPECT_EQ(button.GetIconWidth(), nExpected);
    EXPECT_EQ(button.GetBitmap().GetWidth(), nExpected);
    ASSERT_TRUE(button.SetIconImage(strIcon, 24, 24));
    EXPECT_EQ(button.GetIconLoadCount(), 2);
    EXPECT_FALSE(button.SetIconImage((dir / "none.png").string(), 16, 16));
}

TEST_F(DialogControlsTest, FileDialogsKeepThePathOnlyAfterOk)
{
    const fs::path dir = tvtest::MakeTempDir("files");
    ASSERT_TRUE(WriteFileAtomic(dir / "map.png", "x"));
    for (int nResult : {wxID_CANCEL, wxID_OK}) {
        CMyFileDialogSave dlg(m_pDlg, "Save the list", (dir / "list.txt").string(), "Text (*.txt)|*.txt");
        dlg.m_strPath = "before";
        const CAnswerWhenModal answer(dlg, nResult);
        EXPECT_EQ(dlg.ShowModal(), nResult);
        if (nResult == wxID_OK)
            EXPECT_EQ(dlg.m_strPath, dlg.GetPath().utf8_string());
        else
            EXPECT_EQ(dlg.m_strPath, "before");
    }
    CMyFileDialogOpen open(m_pDlg, "Open a map", (dir / "map.png").string(), "Images|*.png");
    const CAnswerWhenModal answer(open, wxID_OK);
    EXPECT_EQ(open.ShowModal(), wxID_OK);
    EXPECT_EQ(open.m_strPath, open.GetPath().utf8_string());
}

TEST_F(DialogControlsTest, DialogGoesBackOnlyOntoAMonitorThatExists)
{
    const fs::path dir = tvtest::MakeTempDir("posn");
    CMySettingsStore store(dir / "Options.conf", std::chrono::milliseconds(0));
    const std::vector<wxRect> arMonitors = {wxRect(0, 0, 1920, 1080)};
    const wxSize size = m_pDlg->GetSize();

    EXPECT_FALSE(RestoreWindowPosition(m_pDlg, "CControlsTestDlg", &arMonitors, &store)); // nothing stored
    store.Write(WindowPositionName("CControlsTestDlg"), CSettingsRect{300, 200, 400, 300});
    ASSERT_TRUE(RestoreWindowPosition(m_pDlg, "CControlsTestDlg", &arMonitors, &store));
    EXPECT_TRUE(guitest::RunUntil([&] { return m_pDlg->GetPosition() == wxPoint(300, 200); }));
    EXPECT_EQ(m_pDlg->GetSize(), size); // never smaller than designed

    SaveWindowPosition(m_pDlg, "CControlsTestDlg", &store);
    CSettingsRect saved;
    ASSERT_TRUE(store.Read("CControlsTestDlg::Posn", saved));
    EXPECT_EQ(saved.left, 300);
    EXPECT_EQ(saved.right, 300 + size.x);

    // Left on a second monitor that has since gone: the dialog stays.
    store.Write(WindowPositionName("CControlsTestDlg"), CSettingsRect{2000, 100, 2400, 400});
    EXPECT_FALSE(RestoreWindowPosition(m_pDlg, "CControlsTestDlg", &arMonitors, &store));
    EXPECT_EQ(m_pDlg->GetPosition(), wxPoint(300, 200));
}

TEST_F(DialogControlsTest, PictureOfTheDialog)
{
    m_pDlg->m_pCities->AutoSizeColumns();
    m_pDlg->m_pChecks->AutoSizeColumns();
    m_pDlg->m_pCities->SetHighlightRow(3);
    m_pDlg->m_pCombo->AddStrings({"Solid", "3D"});
    m_pDlg->m_pCombo->SelectByItemData(0);
    EXPECT_TRUE(guitest::PaintedOnScreen(m_pDlg));
    const wxImage shot = guitest::GrabScreen(wxRect(m_pDlg->ClientToScreen(wxPoint(0, 0)), m_pDlg->GetClientSize()));
    EXPECT_TRUE(shot.SaveFile(wxString((tvtest::OutputDir() / "dialog_controls.png").string()), wxBITMAP_TYPE_PNG));
}

TEST_F(DialogControlsScreenTest, AClickOnACheckBoxReachesTheRowsAndTheDialog)
{
    if (!guitest::IsOnPrivateDesktop()) return guitest::RunOnPrivateDesktop();
    CTestList& list = *m_pDlg->m_pChecks;
    // A click the server delivers late may come after this function: the
    // handler keeps its own counter.
    auto pChecked = std::make_shared<int>(0);
    m_pDlg->Bind(wxEVT_LIST_ITEM_CHECKED, [pChecked](wxListEvent& e) { *pChecked += e.GetIndex() == 1; });
    wxRect r;
    ASSERT_TRUE(list.GetItemRect(1, r));
    wxUIActionSimulator sim;
    ASSERT_TRUE(sim.MouseMove(list.ClientToScreen(wxPoint(r.x + 10, r.y + r.height / 2))));
    ASSERT_TRUE(sim.MouseClick());
    EXPECT_TRUE(guitest::RunUntil([&] { return list.GetCheck(1); })) << "the click did not reach the list";
    EXPECT_TRUE(list.IsItemChecked(1));
    EXPECT_EQ(*pChecked, 1);
    EXPECT_EQ(list.GetTextLines()[3], "[X] AO-7  7530");
}
