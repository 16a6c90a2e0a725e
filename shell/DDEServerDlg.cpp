/*
 * Sets the DDE format and the tracked object, and starts the Vexmont program. Two radio groups
 * start from the format and tracking indexes stored in the options. OK copies the ticked buttons
 * back, marks the options modified, and posts a command to show the tracked object when a format
 * is on and that object is hidden; it then passes the format to the tracker action. The link
 * starts Vexmont from the program folder, reaps it on a detached thread, and reports failure
 * through m_fnShowError or a message box.
 */
#include "shell/DDEServerDlg.h"

#include <wx/button.h>
#include <wx/hyperlink.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

#include "core/AppFolders.h"
#include "core/AppLog.h"
#include "core/Options.h"

CDDEServerDlg::CDDEServerDlg(wxWindow* pParent, COptions& options, SActions actions)
    : CMyDialog(pParent, wxID_ANY, "DDE Server"), m_nFormat(static_cast<int>(options.m_nDDEFormat)),
      m_nTrack(static_cast<int>(options.m_nDDETrack)),
      m_strMonitorPath((CAppFolders::GetProgramFolder() / "vexmont").string()), m_options(options),
      m_actions(std::move(actions))
{
    auto* pTop = new wxBoxSizer(wxVERTICAL);
    auto* pIntro = new wxStaticText(this, wxID_ANY,
                                    "Dynamic Data Exchange (DDE) is a message - based protocol allowing data to be "
                                    "shared between applications running on a computer, for example rotator "
                                    "programs.\n\nEither the main satellite or the moon is tracked.");
    pIntro->Wrap(FromDIP(440));
    pTop->Add(pIntro, 0, wxALL, 10);

    auto* pGroups = new wxBoxSizer(wxHORIZONTAL);
    auto* pFormat = new wxBoxSizer(wxVERTICAL);
    pFormat->Add(new wxStaticText(this, wxID_ANY, "DDE Format:"), 0, wxBOTTOM, 4);
    const char* apszFormats[] = {"None", "Nova for Windows", "Orbitron Satellite Tracking System"};
    for (int i = 0; i < 3; ++i) {
        // Button i gets the id IDC_FORMAT_NONE + i. wxRB_GROUP on the first button starts a new
        // group, so the format and tracking choices stay independent.
        m_apFormat[i] = new wxRadioButton(this, IDC_FORMAT_NONE + i, apszFormats[i], wxDefaultPosition, wxDefaultSize,
                                          i == 0 ? wxRB_GROUP : 0);
        pFormat->Add(m_apFormat[i], 0, wxTOP, 2);
    }
    auto* pTrack = new wxBoxSizer(wxVERTICAL);
    pTrack->Add(new wxStaticText(this, wxID_ANY, "Tracking:"), 0, wxBOTTOM, 4);
    const char* apszTracks[] = {"Main satellite", "Moon"};
    for (int i = 0; i < 2; ++i) {
        m_apTrack[i] = new wxRadioButton(this, IDC_TRACK_SATELLITE + i, apszTracks[i], wxDefaultPosition, wxDefaultSize,
                                         i == 0 ? wxRB_GROUP : 0);
        pTrack->Add(m_apTrack[i], 0, wxTOP, 2);
    }
    pGroups->Add(pFormat, 1, wxRIGHT, 20);
    pGroups->Add(pTrack, 1);
    pTop->Add(pGroups, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);

    auto* pFoot = new wxBoxSizer(wxHORIZONTAL);
    pFoot->Add(new wxStaticText(this, wxID_ANY, "Open the "), 0, wxALIGN_CENTER_VERTICAL);
    pFoot->Add(new wxHyperlinkCtrl(this, IDC_MONITOR_LINK, "Vexmont", wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                   wxHL_ALIGN_LEFT | wxNO_BORDER),
               0, wxALIGN_CENTER_VERTICAL);
    pFoot->Add(new wxStaticText(this, wxID_ANY, " program"), 0, wxALIGN_CENTER_VERTICAL);
    pFoot->AddStretchSpacer();
    auto* pOK = new wxButton(this, wxID_OK, "OK");
    pOK->SetDefault();
    pFoot->Add(pOK);
    pTop->Add(pFoot, 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(pTop);

    // An index outside 0..2 or 0..1 ticks no button instead of being used as an array index.
    if (m_nFormat >= 0 && m_nFormat < 3) m_apFormat[m_nFormat]->SetValue(true);
    if (m_nTrack >= 0 && m_nTrack < 2) m_apTrack[m_nTrack]->SetValue(true);

    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
    Bind(
        wxEVT_HYPERLINK, [this](wxHyperlinkEvent&) { OnClickMonitorLink(); }, IDC_MONITOR_LINK);
}

void CDDEServerDlg::OnOK()
{
    // The ticked button's index replaces the stored one; if no button is ticked, the value read at
    // construction stays.
    for (int i = 0; i < 3; ++i)
        if (m_apFormat[i]->GetValue()) m_nFormat = i;
    for (int i = 0; i < 2; ++i)
        if (m_apTrack[i]->GetValue()) m_nTrack = i;
    m_options.m_nDDEFormat = static_cast<std::uint32_t>(m_nFormat);
    m_options.m_nDDETrack = static_cast<std::uint32_t>(m_nTrack);
    m_options.SetModified();
    // Format 0 (None) posts nothing. Otherwise a hidden tracked object is switched on; for
    // example, format 2 with tracking 1 and the moon hidden posts ID_SHOW_MOON.
    if (m_nFormat != 0 && m_actions.fnPostCommand) {
        if (m_nTrack == 0 && !m_options.m_standard.bSatellites)
            m_actions.fnPostCommand(ID_SATELLITES_SHOW);
        else if (m_nTrack == 1 && !m_options.m_standard.bMoon)
            m_actions.fnPostCommand(ID_SHOW_MOON);
    }
    // The tracker action gets the format even when it is 0, so choosing None reaches the tracker
    // too.
    if (m_actions.fnSetTrackerMode) m_actions.fnSetTrackerMode(m_nFormat);
    if (IsModal())
        EndModal(wxID_OK);
    else
        Close();
}

// posix_spawn is given environ, so the child inherits this process's environment.
extern char** environ;

namespace {

// Starts Vexmont in a session of its own, not waited for. posix_spawn, not
// fork: a child forked from this threaded program would run the fork
// handlers of its libraries (the OpenMP runtime's allocates) before exec.
bool StartMonitor(const std::string& strPath)
{
    // argv needs non-const char*, so the path is copied into a string whose buffer serves as
    // argv[0].
    std::string strArg0 = strPath;
    char* argv[] = {strArg0.data(), nullptr};
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t sigs;
    // The empty mask, applied through POSIX_SPAWN_SETSIGMASK, starts the child with no signals
    // blocked, whatever this thread blocks; POSIX_SPAWN_SETSID gives it a new session.
    sigemptyset(&sigs);
    posix_spawnattr_setsigmask(&attr, &sigs);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    const int nErr = posix_spawn(&pid, strPath.c_str(), nullptr, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    // posix_spawn returns its error number instead of setting errno, hence strerror(nErr).
    if (nErr != 0) {
        AppLog("Cannot start %s: %s", strPath.c_str(), std::strerror(nErr));
        return false;
    }
    // Reaped when it ends, without holding up the dialog.
    std::thread([pid] {
        // The wait is retried only after EINTR, and any other failure ends the thread. Without a
        // wait, the ended child would stay a zombie until this program exits.
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
    }).detach();
    return true;
}

} // namespace

bool CDDEServerDlg::OnClickMonitorLink()
{
    const wxString strPath = wxString::FromUTF8(m_strMonitorPath);
    // A missing or non-executable file is reported without any attempt to spawn it.
    const bool bRunnable = ::access(m_strMonitorPath.c_str(), X_OK) == 0;
    if (!bRunnable || !StartMonitor(m_strMonitorPath)) {
        AppLog("Vexmont could not be started: %s", m_strMonitorPath.c_str());
        const wxString strMessage = wxString::Format("Vexmont could not be started:\n%s", strPath);
        // The message goes to m_fnShowError when one is set, and otherwise to a modal message box
        // over this dialog.
        if (m_fnShowError)
            m_fnShowError(strMessage);
        else
            wxMessageBox(strMessage, "DDE Server", wxOK | wxICON_ERROR, this);
        // False when Vexmont could not be started; true once posix_spawn has succeeded.
        return false;
    }
    return true;
}
