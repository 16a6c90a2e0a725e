/*
 * Builds the monitor's dialog and drives one DDE client through it. The three name fields decide
 * whether Monitor is enabled; the preset buttons fill them with ChangeValue, which raises no text
 * events, so SetPreset re-runs that check itself. Pressing Monitor drops any earlier client,
 * clears the log, prepares the socket folder, connects and starts an advise loop on the item,
 * logging each step and stopping at the first failure. The client's advise callback feeds OnAdvise
 * and its disconnect callback writes a log line; CloseDde detaches both before the client is
 * destroyed, both here and in the destructor.
 */
#include "monitor/gui/VexmontDlg.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/dde/gui/DDE.h"
#include "platform/dde/gui/DDEClient.h"

namespace {

// The most bytes of one update that are counted and shown; anything beyond is ignored.
constexpr std::size_t kMaxUpdateBytes = 1024;

// The DDE error codes the advise loop's failure reports.
constexpr unsigned kErrorNotProcessed = 0x4009;    // the server refused the advise loop
constexpr unsigned kErrorNoConversation = 0x400A;  // the conversation is gone

// Returns a copy with whitespace removed at both ends, so a field holding only spaces counts as
// empty.
wxString Trimmed(const wxString& str)
{
    wxString s = str;
    s.Trim(true).Trim(false);
    return s;
}

} // namespace

CVexmontDlg::CVexmontDlg(wxWindow* pParent)
    : wxDialog(pParent, wxID_ANY, "Vexmont", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxMINIMIZE_BOX)
{
    // The display font: Courier New, bold, 12 points (or the closest
    // monospace face the system has).
    wxFont font(wxFontInfo(12).Family(wxFONTFAMILY_TELETYPE).Bold().FaceName("Courier New"));
    // Without that face the font is asked for by family alone, so the fields stay monospace and
    // bold.
    if (!font.IsOk()) font = wxFont(wxFontInfo(12).Family(wxFONTFAMILY_TELETYPE).Bold());

    auto* pTop = new wxBoxSizer(wxVERTICAL);
    // Three columns per row: label, edit field, then a button or an empty spacer so every row
    // fills all three cells.
    auto* pGrid = new wxFlexGridSizer(3, 5, 6);
    // Only the edit column takes extra width when the dialog is resized.
    pGrid->AddGrowableCol(1, 1);
    // Adds one row and stores the new edit control through ppEdit; a null pszButton leaves the
    // third cell empty.
    const auto AddRow = [&](const char* pszLabel, int nId, const char* pszButton, int nButtonId, wxTextCtrl** ppEdit,
                            long nStyle) {
        pGrid->Add(new wxStaticText(this, wxID_ANY, pszLabel), 0, wxALIGN_CENTER_VERTICAL);
        *ppEdit = new wxTextCtrl(this, nId, wxEmptyString, wxDefaultPosition, wxSize(280, -1), nStyle);
        (*ppEdit)->SetFont(font);
        pGrid->Add(*ppEdit, 1, wxEXPAND);
        if (pszButton)
            pGrid->Add(new wxButton(this, nButtonId, pszButton), 0, wxEXPAND);
        else
            pGrid->AddSpacer(0);
    };
    AddRow("Server:", IDC_SERVICE, "   <<  Nova", IDC_NOVA, &m_pService, 0);
    AddRow("Topic:", IDC_TOPIC, "   <<  Orbitron", IDC_ORBITRON, &m_pTopic, 0);
    AddRow("Item:", IDC_ITEM, nullptr, 0, &m_pItem, 0);
    AddRow("Size:", IDC_SIZE, nullptr, 0, &m_pSize, wxTE_READONLY);
    pTop->Add(pGrid, 0, wxEXPAND | wxALL, 8);

    pTop->Add(new wxStaticText(this, wxID_ANY, "Value:"), 0, wxLEFT | wxRIGHT, 8);
    m_pValue = new wxTextCtrl(this, IDC_VALUE, wxEmptyString, wxDefaultPosition, wxSize(560, -1), wxTE_READONLY);
    m_pValue->SetFont(font);
    pTop->Add(m_pValue, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);

    auto* pRow = new wxBoxSizer(wxHORIZONTAL);
    m_pMonitor = new wxButton(this, IDC_MONITOR, "Monitor");
    pRow->Add(m_pMonitor, 0, wxRIGHT, 8);
    pRow->Add(new wxStaticText(this, wxID_ANY, "Select 'Nova' or 'Orbitron', then press 'Monitor'."), 0,
              wxALIGN_CENTER_VERTICAL);
    pRow->AddStretchSpacer();
    // The window has no system menu to carry "About Vexmont...": a button
    // does (and F1).
    m_pAbout = new wxButton(this, IDC_ABOUT, "About Vexmont...", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    m_pAbout->SetToolTip("About Vexmont (F1)");
    pRow->Add(m_pAbout, 0, wxLEFT, 8);
    pTop->Add(pRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    pTop->Add(new wxStaticLine(this), 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    m_listLog = new wxListBox(this, IDC_LOG, wxDefaultPosition, wxSize(560, 200), 0, nullptr, wxLB_ALWAYS_SB);
    m_listLog->SetFont(font);
    pTop->Add(m_listLog, 1, wxEXPAND | wxALL, 8);
    SetSizerAndFit(pTop);

    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnBnClickedNova(); }, IDC_NOVA);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnBnClickedOrbitron(); }, IDC_ORBITRON);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnBnClickedMonitor(); }, IDC_MONITOR);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnAbout(); }, IDC_ABOUT);
    // Every edit of the three names re-checks whether Monitor may be pressed.
    for (int nId : {IDC_SERVICE, IDC_TOPIC, IDC_ITEM})
        Bind(
            wxEVT_TEXT, [this](wxCommandEvent&) { OnEnChangeDdeName(); }, nId);
    // F1 opens the About box too.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        // Other keys are skipped on, so the dialog's own handling of them goes on.
        if (event.GetKeyCode() == WXK_F1)
            OnAbout();
        else
            event.Skip();
    });

    // All fields are still empty here, so this disables Monitor until a preset or typed names fill
    // them.
    OnEnChangeDdeName();
    // The Nova preset is filled in once the dialog shows.
    CallAfter([this] { OnBnClickedNova(); });
}

CVexmontDlg::~CVexmontDlg()
{
    // Detaches the callbacks before the client goes, so nothing calls back into a dialog that is
    // being destroyed.
    CloseDde();
}

void CVexmontDlg::SetPreset(const char* pszService, const char* pszTopic, const char* pszItem)
{
    m_pService->ChangeValue(pszService);
    m_pTopic->ChangeValue(pszTopic);
    m_pItem->ChangeValue(pszItem);
    // ChangeValue sends no text events, so the Monitor check is run here directly.
    OnEnChangeDdeName();
}

void CVexmontDlg::OnBnClickedNova()
{
    SetPreset("NFW32", "NFW_DATA", "NFW_SERVER");
}

void CVexmontDlg::OnBnClickedOrbitron()
{
    SetPreset("Orbitron", "Tracking", "TrackingData");
}

void CVexmontDlg::OnEnChangeDdeName()
{
    // True only when service, topic and item each hold something other than whitespace.
    const bool bAll = !Trimmed(m_pService->GetValue()).empty() && !Trimmed(m_pTopic->GetValue()).empty() &&
                      !Trimmed(m_pItem->GetValue()).empty();
    m_pMonitor->Enable(bAll);
}

void CVexmontDlg::Log(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    char buf[1024];
    // vsnprintf cuts a longer line to 1023 bytes and a terminating zero.
    std::vsnprintf(buf, sizeof buf, pszFormat, args);
    va_end(args);
    m_listLog->Append(wxString::FromUTF8(buf));
    // Scrolls so the newest line is the one in view.
    m_listLog->EnsureVisible(static_cast<int>(m_listLog->GetCount()) - 1);
}

void CVexmontDlg::CloseDde()
{
    if (m_pClient) {
        // The callbacks are cleared before the reset so that destroying the client cannot call Log
        // or OnAdvise.
        m_pClient->m_fnAdvise = nullptr;
        m_pClient->m_fnDisconnected = nullptr;
        m_pClient.reset();
    }
}

void CVexmontDlg::OnBnClickedMonitor()
{
    // The texts as typed.
    const std::string strService = m_pService->GetValue().utf8_string();
    const std::string strTopic = m_pTopic->GetValue().utf8_string();
    const std::string strItem = m_pItem->GetValue().utf8_string();
    CloseDde();
    m_listLog->Clear();

    // The client's side of the transport: the private folder of the
    // service sockets.
    if (!MakeDDESocketFolder()) {
        Log("Couldn't Initialise DDE Client");
        return;
    }
    m_pClient = std::make_unique<CDDEClient>();
    m_pClient->m_fnAdvise = [this](const std::string&, const char* pData, std::size_t nSize, int nFormat) {
        OnAdvise(pData, nSize, nFormat);
    };
    m_pClient->m_fnDisconnected = [this] { Log("Interface terminated"); };
    Log("DDE Initialised");
    // The names travel as they are; nothing to create beforehand.
    Log("DDE string handles created");

    if (!m_pClient->Connect(strService, strTopic)) {
        Log("Cannot connect to %s|%s", strService.c_str(), strTopic.c_str());
        return;
    }
    Log("Connected to DDE server");
    if (!m_pClient->StartAdvise(strItem)) {
        // When the client still reports a connection the server refused the loop; otherwise the
        // conversation itself has gone, and the matching code is logged.
        Log("Failed to create advise loop %08X", m_pClient->IsConnected() ? kErrorNotProcessed : kErrorNoConversation);
        return;
    }
    Log("Advise loop created");
}

void CVexmontDlg::OnAdvise(const char* pData, std::size_t nSize, int nFormat)
{
    // Updates in any other clipboard format leave the Size and Value fields unchanged.
    if (nFormat != CF_TEXT) return;
    // An update of 3000 bytes shows as "1024 bytes", and only its first 1024 bytes are looked at.
    const std::size_t nCopy = std::min(nSize, kMaxUpdateBytes);
    m_pSize->ChangeValue(wxString::Format("%d bytes", static_cast<int>(nCopy)));
    // The text stops at the first zero byte within the shown part; a null pointer shows as an
    // empty value.
    const std::size_t nText = pData ? strnlen(pData, nCopy) : 0;
    m_pValue->ChangeValue(wxString::FromUTF8(pData, nText));
}

void CVexmontDlg::OnAbout()
{
    // Built anew on the stack each time and closed by its OK button.
    wxDialog dlg(this, IDD_ABOUTBOX, "About Vexmont");
    auto* pTop = new wxBoxSizer(wxVERTICAL);
    auto* pRow = new wxBoxSizer(wxHORIZONTAL);
    pRow->Add(new wxStaticBitmap(&dlg, wxID_ANY, wxArtProvider::GetBitmap(wxART_INFORMATION, wxART_MESSAGE_BOX)), 0,
              wxRIGHT, 12);
    pRow->Add(new wxStaticText(&dlg, wxID_ANY, "Vexmont Version 1.0"), 0, wxALIGN_CENTER_VERTICAL);
    pTop->Add(pRow, 0, wxALL, 12);
    pTop->Add(new wxButton(&dlg, wxID_OK, "OK"), 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    dlg.SetSizerAndFit(pTop);
    dlg.CentreOnParent();
    dlg.ShowModal();
}
