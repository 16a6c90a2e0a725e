/*
 * Two wxWidgets dialogs for picking satellites from the catalogue: one chooses a single satellite
 * by NORAD number, the other builds a checked list of at most kSatelliteOtherMax satellites saved
 * to the options. Each keeps a sorted row set, m_rows, built from the catalogue, and refills its
 * list control from it through the filter text whenever the filter or sort order changes; when
 * Refresh returns true the rows are sorted again first. Idle events keep the buttons' enabled
 * state in step with the selections. The chooser reports each selection through a preview callback
 * and keeps the chosen number on OK; the other dialog writes names, numbers and check states to
 * the options on OK.
 */
#include "astro/gui/SatelliteDefnsDlg.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <algorithm>
#include <ctime>
#include <mutex>
#include <tuple>

#include "astro/SatelliteDefnList.h"
#include "core/DownloadFailures.h"
#include "core/Options.h"
#include "core/gui/MyListCtrl.h"

namespace {

// Label of the Save button used by both dialogs; the bytes are UTF-8 and go through
// wxString::FromUTF8.
const char* const kSaveLabel = "\xF0\x9F\x92\xBE  Save";

// The list of a satellite dialog: banding of two rows, the dialogs' shared
// monospace font, and the columns "Name", "NORAD" and an empty one.
CFlickerFreeListCtrl* MakeSatelliteList(wxWindow* pParent, int nId, const wxSize& size, const wxFont& font)
{
    auto* pList = new CFlickerFreeListCtrl(pParent, nId, wxDefaultPosition, size, wxLC_SINGLE_SEL);
    pList->m_nBandRows = 2;
    if (font.IsOk()) pList->SetFont(font);
    pList->InsertColumn(0, "Name");
    pList->InsertColumn(1, "NORAD");
    pList->InsertColumn(2, "");
    pList->AutoSizeColumns();
    return pList;
}

// Fills a list with the rows of the index that pass the filter: OBJECT_NAME,
// the NORAD_CAT_ID text and the catalogue position as item data. Returns the
// item whose number text equals strCurrent, or -1.
int FillSatelliteList(CFlickerFreeListCtrl& list, const CSatelliteCatalogueRows& rows, const std::string& strFilter,
                      const std::string& strCurrent)
{
    // Drawing is off while every item is replaced, so the control repaints once after RowsChanged.
    list.SetRedraw(false);
    CListRows& items = list.GetRows();
    items.DeleteAllItems();
    const std::vector<int> anRows = rows.Filter(strFilter);
    items.Reserve(static_cast<int>(anRows.size()));
    int nCurrent = -1;
    for (int i : anRows) {
        const CSatelliteRow& r = rows.Get(i);
        // The catalogue position is stored as item data so OnOK can find the set whatever the
        // filter has hidden.
        const int nItem = items.AddRow({r.strName, r.strNorad, ""}, r.nPosition);
        // Only the first match counts, and an empty strCurrent matches nothing, which is how the
        // other dialog skips the search.
        if (nCurrent < 0 && !strCurrent.empty() && r.strNorad == strCurrent) nCurrent = nItem;
    }
    list.RowsChanged();
    list.AutoSizeColumns();
    list.SetRedraw(true);
    return nCurrent;
}

void FinishDialog(wxDialog& dlg, int nResult)
{
    // A modal run ends with the result; a modeless dialog only gets the return code set and stays
    // open.
    if (dlg.IsModal())
        dlg.EndModal(nResult);
    else
        dlg.SetReturnCode(nResult);
}

// The line under a satellite list: why it is empty, shown only while the
// catalogue has no sets and their last download failed.
wxStaticText* MakeEmptyStatus(wxWindow* pParent, const CSatelliteDefnList& catalogue)
{
    auto* pStatus = new wxStaticText(pParent, wxID_ANY, "");
    int nCount = 0;
    {
        // The lock is held only for reading the count, not while the failure text is looked up and
        // built.
        std::lock_guard lock(g_csSatellites);
        nCount = catalogue.GetCount();
    }
    const auto failure = GetDownloadFailures().Get(EDownload::Satellites);
    // The status shows only when the catalogue is empty and a failure is recorded; any sets
    // present hide it even after a failed download.
    if (nCount == 0 && failure)
        pStatus->SetLabel(wxString::FromUTF8(DownloadFailureText(*failure, std::time(nullptr))));
    else
        pStatus->Hide();
    return pStatus;
}

std::string FilterText(const wxTextCtrl* pFilter)
{
    // Without a filter control the filter is the empty string.
    return pFilter ? pFilter->GetValue().utf8_string() : std::string();
}

} // namespace

// ---------------------------------------------------------------------------
// The chooser

CSatelliteDefnsDlg::CSatelliteDefnsDlg(wxWindow* pParent, const CSatelliteDefnList& catalogue, int nNoradID,
                                       std::function<void(int)> fnPreview, const wxFont& font)
    : CMyDialog(pParent, IDD, "Select Satellite", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_catalogue(catalogue), m_nNoradID(nNoradID), m_fnPreview(std::move(fnPreview))
{
    SetTitle(wxString::FromUTF8(SatelliteDialogCaption("Select Satellite", catalogue)));
    auto* pTop = new wxBoxSizer(wxHORIZONTAL);
    pTop->Add(new wxStaticText(this, wxID_ANY, "Filter:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    m_pFilter = new wxTextCtrl(this, IDC_FILTER, "", wxDefaultPosition, ConvertDialogToPixels(wxSize(80, 14)));
    // The 24 dialog-unit right border separates the filter box from the Save button.
    pTop->Add(m_pFilter, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, ConvertDialogToPixels(wxSize(24, 0)).x);
    m_pOK = new wxButton(this, wxID_OK, wxString::FromUTF8(kSaveLabel));
    m_pOK->SetDefault();
    pTop->Add(m_pOK, 0, wxALIGN_CENTER_VERTICAL);
    m_pList = MakeSatelliteList(this, IDC_LIST, ConvertDialogToPixels(wxSize(294, 240)), font);
    auto* pMain = new wxBoxSizer(wxVERTICAL);
    pMain->Add(pTop, 0, wxALL, ConvertDialogToPixels(wxSize(6, 0)).x);
    pMain->Add(m_pList, 1, wxEXPAND);
    m_pStatus = MakeEmptyStatus(this, catalogue);
    pMain->Add(m_pStatus, 0, wxALL, ConvertDialogToPixels(wxSize(6, 0)).x);
    // Wrapping to the list's width before SetSizerAndFit keeps a long failure text from widening
    // the dialog.
    if (m_pStatus->IsShown()) m_pStatus->Wrap(m_pList->GetSize().x);
    SetSizerAndFit(pMain);

    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
    Bind(
        wxEVT_TEXT, [this](wxCommandEvent&) { FillList(false); }, IDC_FILTER);
    Bind(wxEVT_LIST_ITEM_SELECTED, &CSatelliteDefnsDlg::OnItemSelected, this, IDC_LIST);
    Bind(wxEVT_LIST_COL_CLICK, &CSatelliteDefnsDlg::OnColumnClick, this, IDC_LIST);
    Bind(
        wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { CallAfter([this] { OnOK(); }); }, IDC_LIST);
    Bind(wxEVT_IDLE, [this](wxIdleEvent& e) {
        UpdateState();
        // Skip lets other handlers see the idle event as well.
        e.Skip();
    });

    // Rows start sorted by the first column ascending; the initial fill highlights and scrolls to
    // the current satellite.
    SortRows(0, true);
    FillList(true);
    UpdateState();
    // Set last, so selection events raised while building the dialog never reach the preview
    // callback.
    m_bInitialised = true;
}

void CSatelliteDefnsDlg::UpdateState()
{
    // OK is enabled only while exactly one item is selected.
    m_pOK->Enable(m_pList->IsSingleSelection());
}

void CSatelliteDefnsDlg::SortRows(int nColumn, bool bAscending)
{
    wxBusyCursor wait;
    m_rows.Refresh(m_catalogue);
    m_rows.Sort(nColumn, bAscending);
}

void CSatelliteDefnsDlg::FillList(bool bInitial)
{
    wxBusyCursor wait;
    // A catalogue replaced since the rows were built gives new rows first.
    if (m_rows.Refresh(m_catalogue)) m_rows.Sort(std::max(m_pList->GetSortColumn(), 0), m_pList->IsSortAscending());
    const int nCurrent =
        FillSatelliteList(*m_pList, m_rows, FilterText(m_pFilter), std::to_string(static_cast<unsigned>(m_nNoradID)));
    // Only the initial fill highlights the current satellite; each filter change clears the
    // highlight.
    if (bInitial && nCurrent >= 0) {
        m_pList->SetHighlightRow(nCurrent);
        m_pList->EnsureItemVisible(nCurrent);
    } else {
        m_pList->SetHighlightRow(-1);
    }
}

void CSatelliteDefnsDlg::OnItemSelected(wxListEvent& event)
{
    const int nItem = static_cast<int>(event.GetIndex());
    if (nItem < 0) return;
    m_pList->SetHighlightRow(nItem);
    Refresh();
    // The preview gets the number parsed from the row's NORAD column text.
    if (m_bInitialised && m_fnPreview) m_fnPreview(static_cast<int>(ParseNoradNumber(m_pList->GetItemText(nItem, 1))));
}

void CSatelliteDefnsDlg::OnColumnClick(wxListEvent& event)
{
    wxBusyCursor wait;
    // The new order uses the list's current direction as reported by IsSortAscending.
    SortRows(event.GetColumn(), m_pList->IsSortAscending());
    FillList(false);
}

void CSatelliteDefnsDlg::OnOK()
{
    const int nItem = m_pList->GetFirstSelected();
    // Without a selection OK does nothing and the dialog stays open.
    if (nItem < 0) return;
    // The number comes from the catalogue position held as item data, with the row's NORAD text
    // passed alongside.
    m_nNoradID = static_cast<int>(
        SatelliteNumberAt(m_catalogue, static_cast<int>(m_pList->GetItemData(nItem)), m_pList->GetItemText(nItem, 1)));
    FinishDialog(*this, wxID_OK);
}

// ---------------------------------------------------------------------------
// The other satellites

CSatelliteOtherDefnsDlg::CSatelliteOtherDefnsDlg(wxWindow* pParent, const CSatelliteDefnList& catalogue,
                                                 COptions& options, const wxFont& font)
    : CMyDialog(pParent, IDD, "Select Satellites", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_catalogue(catalogue), m_options(options)
{
    SetTitle(wxString::FromUTF8(SatelliteDialogCaption("Select Satellites", catalogue)));
    // One gap of 6 dialog units, in pixels, is reused for all spacing below.
    const int nGap = ConvertDialogToPixels(wxSize(6, 0)).x;

    auto* pLeft = new wxBoxSizer(wxVERTICAL);
    auto* pFilterLine = new wxBoxSizer(wxHORIZONTAL);
    pFilterLine->Add(new wxStaticText(this, wxID_ANY, "Filter:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    m_pFilter = new wxTextCtrl(this, IDC_FILTER, "", wxDefaultPosition, ConvertDialogToPixels(wxSize(80, 14)));
    pFilterLine->Add(m_pFilter, 0, wxALIGN_CENTER_VERTICAL);
    pLeft->Add(pFilterLine, 0, wxBOTTOM, nGap);
    m_pList = MakeSatelliteList(this, IDC_LIST, ConvertDialogToPixels(wxSize(204, 218)), font);
    pLeft->Add(m_pList, 1, wxEXPAND);
    m_pStatus = MakeEmptyStatus(this, catalogue);
    if (m_pStatus->IsShown()) m_pStatus->Wrap(m_pList->GetSize().x);
    pLeft->Add(m_pStatus, 0, wxTOP, nGap);

    auto* pMiddle = new wxBoxSizer(wxVERTICAL);
    m_pAdd = new wxButton(this, IDC_ADD, wxString::FromUTF8("\xE2\x96\xB6\xE2\x96\xB6"), wxDefaultPosition,
                          ConvertDialogToPixels(wxSize(32, 16)));
    m_pRemove = new wxButton(this, IDC_REMOVE, wxString::FromUTF8("DEL \xE2\x97\x81"), wxDefaultPosition,
                             ConvertDialogToPixels(wxSize(32, 16)));
    pMiddle->AddSpacer(ConvertDialogToPixels(wxSize(0, 28)).y);
    pMiddle->Add(m_pAdd, 0, wxBOTTOM, 4);
    pMiddle->Add(m_pRemove, 0);

    auto* pRight = new wxBoxSizer(wxVERTICAL);
    pRight->AddSpacer(ConvertDialogToPixels(wxSize(0, 24)).y);
    m_pSelection = MakeSatelliteList(this, IDC_SELECTION, ConvertDialogToPixels(wxSize(204, 124)), font);
    m_pSelection->EnableCheckBoxes();
    pRight->Add(m_pSelection, 0, wxEXPAND | wxBOTTOM, nGap);
    m_pPrompt = new wxStaticText(this, IDC_PROMPT, "", wxDefaultPosition, ConvertDialogToPixels(wxSize(204, 16)));
    m_pPrompt->SetLabel(wxString::Format("Select up to %d definitions, check [X] the definitions to be displayed.",
                                         kSatelliteOtherMax));
    m_pPrompt->Wrap(ConvertDialogToPixels(wxSize(204, 0)).x);
    pRight->Add(m_pPrompt, 0, wxEXPAND | wxBOTTOM, nGap);
    m_pOK = new wxButton(this, wxID_OK, wxString::FromUTF8(kSaveLabel));
    m_pOK->SetDefault();
    pRight->Add(m_pOK, 0);

    auto* pMain = new wxBoxSizer(wxHORIZONTAL);
    pMain->Add(pLeft, 0, wxEXPAND | wxALL, nGap);
    pMain->Add(pMiddle, 0, wxTOP | wxBOTTOM, nGap);
    pMain->Add(pRight, 0, wxALL, nGap);
    SetSizerAndFit(pMain);

    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnAdd(); }, IDC_ADD);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnRemove(); }, IDC_REMOVE);
    Bind(
        wxEVT_TEXT, [this](wxCommandEvent&) { FillCatalogueList(); }, IDC_FILTER);
    Bind(wxEVT_LIST_COL_CLICK, [this](wxListEvent& e) {
        // Only the catalogue's header sorts.
        if (e.GetEventObject() != m_pList) return;
        wxBusyCursor wait;
        LoadAndSortCatalogue(e.GetColumn(), m_pList->IsSortAscending());
        FillCatalogueList();
    });
    // Activating a catalogue row adds it and activating a selected row removes it, both deferred
    // like the chooser's OK.
    Bind(
        wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { CallAfter([this] { OnAdd(); }); }, IDC_LIST);
    Bind(
        wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { CallAfter([this] { OnRemove(); }); }, IDC_SELECTION);
    Bind(wxEVT_IDLE, [this](wxIdleEvent& e) {
        UpdateState();
        e.Skip();
    });

    LoadAndSortCatalogue(0, true);
    FillCatalogueList();
    // The selection is rebuilt from three parallel option vectors keyed by the number list; a
    // missing name is empty and a missing check state unchecked.
    const auto& other = m_options.m_satellite.other;
    for (size_t i = 0; i < other.astrNorad.size(); ++i)
        m_pSelection->AddRow({i < other.astrName.size() ? other.astrName[i] : std::string(), other.astrNorad[i], ""}, 0,
                             i < other.anCheck.size() && other.anCheck[i] != 0);
    m_pSelection->AutoSizeColumns();
    SortSelection();
    UpdateState();

    // The dialog grows in height only.
    m_sizeInitial = GetSize();
    // Sizes of 100 pixels or less are not used as limits; otherwise the width is fixed and only
    // the height may grow.
    if (m_sizeInitial.x > 100 && m_sizeInitial.y > 100) {
        SetMinSize(m_sizeInitial);
        SetMaxSize(wxSize(m_sizeInitial.x, -1));
    }
}

void CSatelliteOtherDefnsDlg::UpdateState()
{
    m_pRemove->Enable(m_pSelection->IsSingleSelection());
    // Add needs one catalogue item selected and room left below kSatelliteOtherMax.
    m_pAdd->Enable(m_pList->IsSingleSelection() && m_pSelection->GetItemCount() < kSatelliteOtherMax);
}

void CSatelliteOtherDefnsDlg::LoadAndSortCatalogue(int nColumn, bool bAscending)
{
    wxBusyCursor wait;
    m_rows.Refresh(m_catalogue);
    m_rows.Sort(nColumn, bAscending);
}

void CSatelliteOtherDefnsDlg::FillCatalogueList()
{
    wxBusyCursor wait;
    if (m_rows.Refresh(m_catalogue)) m_rows.Sort(std::max(m_pList->GetSortColumn(), 0), m_pList->IsSortAscending());
    FillSatelliteList(*m_pList, m_rows, FilterText(m_pFilter), std::string());
}

void CSatelliteOtherDefnsDlg::Beep()
{
    // m_nBeeps counts each refused add alongside the bell.
    ++m_nBeeps;
    wxBell();
}

void CSatelliteOtherDefnsDlg::OnAdd()
{
    const int nItem = m_pList->GetFirstSelected();
    // A full selection, count greater than kSatelliteOtherMax - 1, refuses the add.
    if (nItem < 0 || m_pSelection->GetItemCount() > kSatelliteOtherMax - 1) {
        Beep();
        return;
    }
    const std::string strNorad = m_pList->GetItemText(nItem, 1);
    // A number already in the selection, compared as NORAD column text, refuses the add.
    for (int i = 0; i < m_pSelection->GetItemCount(); ++i)
        if (m_pSelection->GetItemText(i, 1) == strNorad) {
            Beep();
            return;
        }
    // New entries start checked, then the list is sorted again.
    m_pSelection->AddRow({m_pList->GetItemText(nItem, 0), strNorad, ""}, 0, true);
    m_pSelection->AutoSizeColumns();
    SortSelection();
}

void CSatelliteOtherDefnsDlg::OnRemove()
{
    const int nItem = m_pSelection->GetFirstSelected();
    if (nItem >= 0) m_pSelection->DeleteItem(nItem);
    m_pSelection->AutoSizeColumns();
}

void CSatelliteOtherDefnsDlg::SortSelection()
{
    const int nCount = m_pSelection->GetItemCount();
    if (nCount <= 1) return;
    // The check state is copied out with each row because the rows are deleted and added again
    // below.
    struct CEntry {
        bool bChecked;
        std::string strName, strNorad;
        std::uint32_t nNorad;
    };
    std::vector<CEntry> entries;
    for (int i = 0; i < nCount; ++i)
        entries.push_back({m_pSelection->GetCheck(i), m_pSelection->GetItemText(i, 0), m_pSelection->GetItemText(i, 1),
                           ParseNoradNumber(m_pSelection->GetItemText(i, 1))});
    std::stable_sort(entries.begin(), entries.end(), [](const CEntry& a, const CEntry& b) {
        // Order is by name, then by numeric NORAD number, so with equal names "900" comes before
        // "1000"; stable_sort keeps exact ties in place.
        return std::tie(a.strName, a.nNorad) < std::tie(b.strName, b.nNorad);
    });
    m_pSelection->SetRedraw(false);
    m_pSelection->GetRows().DeleteAllItems();
    for (const CEntry& e : entries)
        m_pSelection->GetRows().AddRow({e.strName, e.strNorad, ""}, 0, e.bChecked);
    m_pSelection->RowsChanged();
    m_pSelection->SetRedraw(true);
}

void CSatelliteOtherDefnsDlg::OnOK()
{
    // The three vectors stay parallel, one entry per row in displayed order, so index i describes
    // the same satellite in each.
    std::vector<unsigned> anCheck;
    std::vector<std::string> astrName, astrNorad;
    for (int i = 0; i < m_pSelection->GetItemCount(); ++i) {
        anCheck.push_back(m_pSelection->GetCheck(i) ? 1U : 0U);
        astrName.push_back(m_pSelection->GetItemText(i, 0));
        astrNorad.push_back(m_pSelection->GetItemText(i, 1));
    }
    m_options.OtherSatellitesToXML(anCheck, astrName, astrNorad);
    m_options.SetModified();
    FinishDialog(*this, wxID_OK);
}
