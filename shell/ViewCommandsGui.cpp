/*
 * Connects the view's command table to the running frame. CViewCommandHostGui forwards each host
 * call to the main frame, its view, the view's map window or its scroller. AttachViewCommands
 * gives every table row an action and an enable rule, a tick when the row has one, and a disabled
 * reason when the row has an enable rule. Handlers that other parts register sit in one
 * function-local map. Both the host and the frameless availability object read that map, so
 * tooltips and enable rules agree.
 */
#include "shell/ViewCommandsGui.h"

#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "core/AppFolders.h"
#include "core/AppLog.h"
#include "core/Options.h"
#include "core/ShellOpen.h"
#include "core/gui/ShellExecute.h"
#include "shell/MainFrame.h"
#include "shell/MapImageChoice.h"
#include "shell/TerravaneApp.h"
#include "shell/TerravaneView.h"

namespace {

std::map<int, std::function<void()>>& Handlers()
{
    // Built on first call, so a registration during start-up never reaches a map that has not been
    // constructed yet.
    static std::map<int, std::function<void()>> map;
    return map;
}

bool IsInProgramFolder(const std::string& strFile)
{
    std::error_code ec;
    // The error_code overload turns a missing folder or an unreadable path into false instead of
    // an exception.
    return std::filesystem::is_regular_file(CAppFolders::GetProgramFolder() / strFile, ec);
}

class CAvailability : public IViewCommandAvailability {
public:
    bool HasHandler(int nId) const override { return Handlers().count(nId) != 0; }
    bool IsMapFileInstalled(const std::string& strFile) const override { return IsInProgramFolder(strFile); }
};
// Stateless, so one instance serves both the GUI host and GetViewCommandUnavailableText, which has
// no frame to ask.
const CAvailability g_availability;

} // namespace

void RegisterViewCommandHandler(int nId, std::function<void()> fnHandler)
{
    // A second registration for the same id replaces the first.
    Handlers()[nId] = std::move(fnHandler);
}

COptions& CViewCommandHostGui::GetOptions() const
{
    return wxGetApp().m_options;
}

void CViewCommandHostGui::RaiseMapFlag(EMapFlag eFlag)
{
    CTerravaneView* pView = m_frame.GetView();
    IMapWindow* pMap = pView ? pView->GetMap() : nullptr;
    // With no view or no map window the request is dropped; the option change the command already
    // made stays.
    if (!pMap) return;
    switch (eFlag) {
    case EMapFlag::None:
        break;
    case EMapFlag::Recalc:
        pMap->RequestRecalc();
        break;
    case EMapFlag::Redraw:
        pMap->RequestRedraw();
        pMap->UpdateDisplayTime();
        break;
    case EMapFlag::Reload:
        // The day map is reloaded before the recalculation is requested, so the rebuilt background
        // uses the new map.
        pMap->RequestReloadMap();
        pMap->RequestRecalc();
        break;
    }
}

int CViewCommandHostGui::GetSliderPos(int nId) const
{
    return m_frame.GetSliderPos(nId);
}

void CViewCommandHostGui::LayoutChildren()
{
    if (CTerravaneView* pView = m_frame.GetView()) pView->LayoutChildren();
}

void CViewCommandHostGui::UpdateScrollingText()
{
    m_frame.StartSpaceWeather();
    if (CTerravaneView* pView = m_frame.GetView())
        if (ITextScroller* pScroller = pView->GetScroller()) pScroller->Update(false);
}

void CViewCommandHostGui::SetScrollSpeed(int)
{
    // Restarting the strip takes the new step from the options and starts
    // from the beginning; a strip that is off stays hidden.
    if (CTerravaneView* pView = m_frame.GetView())
        if (ITextScroller* pScroller = pView->GetScroller()) pScroller->Update(true);
}

bool CViewCommandHostGui::IsAuroraRequested() const
{
    return m_frame.m_bAuroraRequested;
}

void CViewCommandHostGui::RequestAurora()
{
    m_frame.RequestAurora();
}

bool CViewCommandHostGui::IsAuroraValid() const
{
    return m_frame.m_aurora.bValid;
}

void CViewCommandHostGui::OpenLink(const std::string& strUrl, bool bErrorBox)
{
    OpenWebPage(&m_frame, strUrl, bErrorBox);
}

void CViewCommandHostGui::ShowError(const std::string& strText, const std::string& strCaption)
{
    wxMessageBox(wxString::FromUTF8(strText), wxString::FromUTF8(strCaption), wxOK | wxICON_ERROR, &m_frame);
}

bool CViewCommandHostGui::IsMapFileInstalled(const std::string& strFile) const
{
    return g_availability.IsMapFileInstalled(strFile);
}

bool CViewCommandHostGui::ChooseMapFile(const std::string& strInitial, std::string& strPath)
{
    const std::filesystem::path initial(strInitial);
    // The dialog opens in the folder of the current path with its file name filled in, and accepts
    // only an existing file.
    wxFileDialog dlg(&m_frame, wxString::FromUTF8(MapFileDialogTitle()),
                     wxString::FromUTF8(initial.parent_path().string()),
                     wxString::FromUTF8(initial.filename().string()), wxString::FromUTF8(MapFileWildcard()),
                     wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dlg.ShowModal() != wxID_OK) return false;
    strPath = dlg.GetPath().utf8_string();
    return true;
}

bool CViewCommandHostGui::HasHandler(int nId) const
{
    return g_availability.HasHandler(nId);
}

void CViewCommandHostGui::RunHandler(int nId)
{
    auto it = Handlers().find(nId);
    // An id with no entry and an entry holding an empty function both do nothing.
    if (it != Handlers().end() && it->second) it->second();
}

std::unique_ptr<SViewCommandRouting> AttachViewCommands(CMainFrame& frame)
{
    auto pRouting = std::make_unique<SViewCommandRouting>(frame);
    // The routing is on the heap, so this pointer stays valid when the unique_ptr is returned, for
    // as long as the caller keeps the routing.
    CViewCommands* pCommands = &pRouting->commands;
    for (const SViewCommand& cmd : GetViewCommandTable()) {
        const int nId = cmd.nId;
        std::function<int()> fnCheck;
        // Whether a row ever has a tick is decided once, here; value_or(false) shows a later
        // nullopt as unticked.
        if (pCommands->GetCheck(nId).has_value())
            fnCheck = [pCommands, nId] { return pCommands->GetCheck(nId).value_or(false) ? 1 : 0; };
        frame.GetCommands().Attach(
            nId, [pCommands, nId] { pCommands->Execute(nId); }, [pCommands, nId] { return pCommands->IsEnabled(nId); },
            std::move(fnCheck));
        // Rows without an enable rule are never disabled by the options, so they get no reason
        // callback.
        if (cmd.pfnEnable)
            frame.GetCommands().SetWhyDisabled(nId, [pCommands, nId] { return pCommands->GetWhyDisabled(nId); });
    }
    return pRouting;
}

std::string GetViewCommandUnavailableText(int nId)
{
    return CViewCommands::GetUnavailableText(nId, g_availability);
}
