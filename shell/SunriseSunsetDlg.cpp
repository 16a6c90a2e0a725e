/*
 * Shows the sunrise and sunset table for one calendar month at the home position, and highlights
 * today's cells. FillTable reads the month from the calendar and builds the table with
 * BuildSunriseTable, passing today's local date. It then copies the rows into the list and hands
 * today's row and block to CSunriseSunsetList, whose cell colour overrides paint those cells in
 * the system selection colours. The constructor builds the controls, fills the table once and
 * widens the dialog to fit every column, and the link writes the list to a file in the temp
 * folder.
 */
#include "shell/SunriseSunsetDlg.h"

#include <wx/calctrl.h>
#include <wx/hyperlink.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include <algorithm>
#include <ctime>

#include "astro/SunriseTable.h"
#include "core/AppFolders.h"
#include "core/gui/MyListCtrl.h"
#include "shell/TerravaneApp.h"

void CSunriseSunsetList::SetTodayCells(int nRow, int nFirstColumn)
{
    m_nTodayRow = nRow;
    m_nTodayColumn = nFirstColumn;
    // The system colours are read again on each call, so a change of theme shows at the next fill.
    m_crHighlightBack = RefFromColour(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT));
    m_crHighlightText = RefFromColour(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT));
    Refresh();
}

COLORREF CSunriseSunsetList::OnGetCellTextColor(int nRow, int nColumn) const
{
    // Any cell other than today's keeps the base list's colours.
    return IsTodayCell(nRow, nColumn) ? m_crHighlightText : CFlickerFreeListCtrl::OnGetCellTextColor(nRow, nColumn);
}

COLORREF CSunriseSunsetList::OnGetCellBkColor(int nRow, int nColumn) const
{
    return IsTodayCell(nRow, nColumn) ? m_crHighlightBack : CFlickerFreeListCtrl::OnGetCellBkColor(nRow, nColumn);
}

CSunriseSunsetDlg::CSunriseSunsetDlg(wxWindow* pParent, double dHomeLatDeg, double dHomeLonDeg)
    : CMyDialog(pParent, wxID_ANY, "Sunrise, Sunset", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_dHomeLat(dHomeLatDeg), m_dHomeLon(dHomeLonDeg)
{
    auto* pTop = new wxBoxSizer(wxVERTICAL);
    m_pCalendar = new wxCalendarCtrl(this, IDC_CALENDAR, wxDateTime::Now(), wxDefaultPosition, wxDefaultSize,
                                     wxCAL_SHOW_HOLIDAYS | wxCAL_MONDAY_FIRST);
    pTop->Add(m_pCalendar, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 6);
    m_pLink = new wxHyperlinkCtrl(this, IDC_TEXT_VIEWER, "Text Viewer", wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                  wxHL_ALIGN_LEFT | wxNO_BORDER);
    pTop->Add(m_pLink, 0, wxLEFT | wxRIGHT | wxBOTTOM, 6);
    m_pList =
        new CSunriseSunsetList(this, IDC_LIST, wxDefaultPosition, wxSize(FromDIP(760), FromDIP(360)), wxLC_SINGLE_SEL);
    m_pList->m_nBandRows = 2;
    m_pList->SetFont(CTerravaneApp::CreateMonospaceFont(8));
    for (int i = 0; i < SSunriseTable::kColumns; ++i)
        m_pList->InsertColumn(i, SunriseTableHeadings()[static_cast<size_t>(i)]);
    pTop->Add(m_pList, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 6);
    SetSizerAndFit(pTop);
    // Never smaller than it opened.
    SetMinSize(GetSize());

    // The calendar finishes its own work before the table is rebuilt.
    Bind(
        wxEVT_CALENDAR_SEL_CHANGED, [this](wxCalendarEvent&) { CallAfter([this] { FillTable(); }); }, IDC_CALENDAR);
    Bind(
        wxEVT_CALENDAR_PAGE_CHANGED, [this](wxCalendarEvent&) { CallAfter([this] { FillTable(); }); }, IDC_CALENDAR);
    Bind(
        wxEVT_HYPERLINK, [this](wxHyperlinkEvent&) { ExportTable(); }, IDC_TEXT_VIEWER);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        // Skip lets the normal layout still happen; column sizing is deferred until the new size
        // is in place.
        e.Skip();
        if (m_pList) CallAfter([this] { m_pList->AutoSizeColumns(); });
    });

    // The table is filled before measuring because FillTable ends with AutoSizeColumns, which sets
    // the widths summed below.
    FillTable();
    // Wide enough for every column of the table (and the scroll bar).
    int nColumns = 0;
    for (int i = 0; i < m_pList->GetColumnCount(); ++i)
        nColumns += m_pList->GetColumnWidth(i);
    // The width is the sum of all columns plus the vertical scroll bar's width and 8 DIP of
    // margin.
    const int nWidth = nColumns + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, m_pList) + FromDIP(8);
    if (nWidth > m_pList->GetSize().x) {
        m_pList->SetMinSize(wxSize(nWidth, m_pList->GetSize().y));
        // The minimum size is cleared so Fit may grow the dialog, then pinned again at the new
        // size.
        SetMinSize(wxDefaultSize);
        Fit();
        SetMinSize(GetSize());
    }
}

void CSunriseSunsetDlg::FillTable()
{
    wxBusyCursor wait;
    const std::time_t tNow = std::time(nullptr);
    std::tm tmToday{};
    localtime_r(&tNow, &tmToday);
    const wxDateTime date = m_pCalendar->GetDate();
    const int nYear = date.GetYear();
    // wxDateTime counts months from zero and the table from one; for example, March is 2 in wx and
    // 3 here.
    const int nMonth = static_cast<int>(date.GetMonth()) + 1;

    // Today is passed as a local date, built from tm_year plus 1900 and tm_mon plus 1, so the
    // table can mark it.
    const SSunriseTable table = BuildSunriseTable(nYear, nMonth, m_dHomeLat, m_dHomeLon, tmToday.tm_year + 1900,
                                                  tmToday.tm_mon + 1, tmToday.tm_mday);
    CListRows& rows = m_pList->GetRows();
    rows.DeleteAllItems();
    for (const auto& aCells : table.aRows)
        rows.AddRow(std::vector<std::string>(aCells.begin(), aCells.end()));
    m_pList->RowsChanged();

    // Today's three cells in the selection colours, brought into view with
    // room below them.
    m_pList->SetTodayCells(table.nTodayRow, std::max(table.nTodayBlock, 0) * 4);
    // The list first scrolls to a row three quarters of a page below today, clamped to the last
    // row, and then back to today, which leaves room beneath. Any other case shows the top row.
    if (table.nTodayRow > 0) {
        const int nPage = m_pList->GetCountPerPage();
        m_pList->EnsureItemVisible(std::min(table.nTodayRow + nPage * 3 / 4, m_pList->GetItemCount() - 1));
        m_pList->EnsureItemVisible(table.nTodayRow);
    } else if (m_pList->GetItemCount() > 0) {
        m_pList->EnsureItemVisible(0);
    }
    m_pList->AutoSizeColumns();
}

bool CSunriseSunsetDlg::ExportTable()
{
    wxBusyCursor wait;
    // The result is whatever the list's export reports for the file kExportName in the temp
    // folder.
    return m_pList->ExportToFile((CAppFolders::GetTempFolder() / kExportName).string());
}
