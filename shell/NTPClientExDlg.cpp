/*
 * Dialog that lists time servers, keeps the chosen one in the settings store and shows the outcome
 * of an exchange with it through m_client. The constructor builds the controls, selects the stored
 * server and binds the events. Refresh and a new selection run Query(false), and "Sync now" runs
 * Query(true) and then Query(false). Query runs m_client.GetTime on a worker thread and copies the
 * client's address, offset, delay and status into the labels once the thread is done. The first
 * measurement happens only when QueryOnOpen is called after construction.
 */
#include "shell/NTPClientExDlg.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/hyperlink.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <chrono>
#include <future>

#include "core/AppLog.h"
#include "core/SettingsStore.h"
#include "core/ShellOpen.h"

namespace {

// The page about this client and about setting the clock on this system.
constexpr const char* kHelpUrl = "https://www.ntppool.org/en/use.html";

} // namespace

const std::vector<std::string>& CNTPClientExDlg::BuiltInServers()
{
    // Built once, on the first call; entry 5 is the one kDefaultIndex picks.
    static const std::vector<std::string> s_astr = {
        "pool.ntp.org",        // the public server pool
        "europe.pool.ntp.org", // a regional part of it
        "time.google.com",     // public time services of platform vendors
        "time.cloudflare.com", "time.apple.com",
        "time.windows.com", // the default
        "time.nist.gov",    // a national time-standards laboratory
    };
    return s_astr;
}

CNTPClientExDlg::CNTPClientExDlg(wxWindow* pParent, CMySettingsStore& settings, std::vector<std::string> astrServers)
    : CMyDialog(pParent, wxID_ANY, "Sync with NTP Server"), m_settings(settings), m_astrServers(std::move(astrServers))
{
    auto* pTop = new wxBoxSizer(wxVERTICAL);
    auto* pRow = new wxBoxSizer(wxHORIZONTAL);
    pRow->Add(new wxStaticText(this, wxID_ANY, "Time server:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_pServers = new wxChoice(this, IDC_SERVERS);
    for (const auto& str : m_astrServers)
        m_pServers->Append(wxString::FromUTF8(str));
    pRow->Add(m_pServers, 1, wxRIGHT, 6);
    pRow->Add(new wxHyperlinkCtrl(this, IDC_REFRESH, "Refresh", wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                  wxHL_ALIGN_LEFT | wxNO_BORDER),
              0, wxALIGN_CENTER_VERTICAL);
    pTop->Add(pRow, 0, wxEXPAND | wxALL, 10);

    m_pIP = new wxStaticText(this, IDC_IP, wxEmptyString);
    m_pOffset = new wxStaticText(this, IDC_OFFSET, wxEmptyString);
    pTop->Add(m_pIP, 0, wxLEFT | wxRIGHT, 10);
    pTop->Add(m_pOffset, 0, wxLEFT | wxRIGHT | wxTOP, 10);

    auto* pButtons = new wxBoxSizer(wxHORIZONTAL);
    pButtons->Add(new wxButton(this, IDC_SYNC, "Sync now"), 0, wxRIGHT, 6);
    pButtons->Add(new wxButton(this, IDC_HELP, "Help"));
    pTop->Add(pButtons, 0, wxALL, 10);
    pTop->Add(new wxStaticLine(this), 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    // A fixed width with no auto-resize keeps a long status text from resizing the dialog.
    m_pStatus = new wxStaticText(this, IDC_STATUS, wxEmptyString, wxDefaultPosition, wxSize(FromDIP(380), -1),
                                 wxST_NO_AUTORESIZE);
    pTop->Add(m_pStatus, 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(pTop);

    // The stored server when the list holds it (case ignored), else the default.
    if (!m_astrServers.empty())
        m_pServers->SetSelection(std::min<int>(kDefaultIndex, static_cast<int>(m_astrServers.size()) - 1));
    std::string strStored;
    const std::string strDefault = m_astrServers.size() > kDefaultIndex ? m_astrServers[kDefaultIndex] : std::string();
    if (!m_settings.Read(kSettingName, strStored)) strStored = strDefault;
    // Case is ignored. When the name is not in the list, the selection made just above stays: with
    // three servers that is min(5, 2) = index 2, and an empty list leaves nothing selected.
    const int nFound = m_pServers->FindString(wxString::FromUTF8(strStored), false);
    if (nFound != wxNOT_FOUND) m_pServers->SetSelection(nFound);

    Bind(
        wxEVT_CHOICE, [this](wxCommandEvent&) { OnSelectServer(); }, IDC_SERVERS);
    Bind(
        wxEVT_HYPERLINK, [this](wxHyperlinkEvent&) { Query(false); }, IDC_REFRESH);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnSyncNow(); }, IDC_SYNC);
    Bind(
        wxEVT_BUTTON,
        [](wxCommandEvent&) {
            std::string strError;
            // A help page that cannot be opened is only logged.
            if (!ShellOpen(kHelpUrl, &strError)) AppLog("NTP help page: %s", strError.c_str());
        },
        IDC_HELP);
}

bool CNTPClientExDlg::Query(bool bSetClock)
{
    const int nSel = m_pServers->GetSelection();
    // With no selection (wxNOT_FOUND, -1) the host is empty and is still passed to GetTime.
    const std::string strHost =
        nSel >= 0 && nSel < static_cast<int>(m_astrServers.size()) ? m_astrServers[static_cast<std::size_t>(nSel)] : "";
    {
        // The exchange runs on its own thread; the dialog waits with its
        // controls disabled and keeps painting.
        wxBusyCursor wait;
        // While the disabler lives, every window is disabled, so no second Query can start from an
        // event handled during the yield loop; it re-enables them when the block ends.
        wxWindowDisabler disabler;
        auto result =
            std::async(std::launch::async, [this, strHost, bSetClock] { return m_client.GetTime(strHost, bSetClock); });
        // Polling every 20 ms and yielding in between keeps the window painting while the exchange
        // runs.
        while (result.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
            wxYield();
        // Rethrows any exception thrown on the worker thread; the result itself is read from
        // m_client's fields below, which is only done after the thread has finished.
        result.get();
    }
    m_strIP = wxString::Format("IP = %s", wxString::FromUTF8(m_client.m_strIP));
    m_strOffset = wxString::Format("Offset = %d ms, Delay = %d ms", m_client.m_nOffset, m_client.m_nDelay);
    m_pIP->SetLabel(m_strIP);
    m_pOffset->SetLabel(m_strOffset);
    m_pStatus->SetLabel(wxString::FromUTF8(m_client.m_strStatus));
    return m_client.m_bOK;
}

void CNTPClientExDlg::OnSelectServer()
{
    // The choice is stored before the exchange, so it persists even when the query fails.
    m_settings.Write(kSettingName, m_pServers->GetStringSelection().utf8_string());
    Query(false);
}

void CNTPClientExDlg::OnSyncNow()
{
    m_pStatus->SetLabel("---");
    // Update repaints the placeholder at once, before the blocking exchange begins.
    m_pStatus->Update();
    // When setting the clock fails, its status stays on show.
    if (!Query(true)) return;
    // Show the offset left after the correction, with the result kept.
    const wxString strKept = m_pStatus->GetLabel();
    // The second exchange's offset is shown with the first exchange's status; if the second fails,
    // its own status stays instead.
    if (Query(false)) m_pStatus->SetLabel(strKept);
}
