// The frame's side of the antenna rotator: the Rotator ribbon (port, speed
// and protocol boxes, Connect, rotate, step and path buttons, stop, trace,
// beam width, presets), the heading state that the map window's overlay
// reads, the heading poll, and RotateToBearing for the map and the locator
// tool. All serial work is the "Rotator" worker's; this file only queues
// requests and reads the answers. The connection is kept in layout 99, which
// every layout shares, and saved at once after each change.
#include "shell/AreaCommands.h"

#include <wx/combobox.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/ribbon/page.h>
#include <wx/ribbon/panel.h>
#include <wx/sizer.h>

#include "core/RegisteredMessages.h"
#include "feeds/RotatorControl.h"
#include "shell/MainFrame.h"
#include "shell/RotatorPresetsDlg.h"
#include "shell/TerravaneApp.h"
#include "shell/TerravaneView.h"

namespace {

// Command ids for the rotator ribbon. Preset buttons get ID_PRESET_FIRST plus the preset's index
// in the list, so the range holds at most 1000 presets: 21000 through 21999.
enum : int {
    ID_ROTATE_CCW = 32888,
    ID_ROTATE_CW = 32889,
    ID_ROTATOR_STOP = 32890,
    ID_STEP_CCW = 335,
    ID_STEP_CW = 336,
    ID_ROTATOR_TRACE = 357,
    ID_ROTATOR_PRESETS = 359,
    ID_PRESET_FIRST = 21000,
    ID_PRESET_LAST = 21999,
};

using Comms = CBackgroundThreadComms;

// The app's rotator options object. Every change in this file goes through it and is followed by
// SaveRotatorOptions.
COptions& RotatorOptions()
{
    return wxGetApp().m_rotatorOptions;
}

void SaveRotatorOptions()
{
    RotatorOptions().Save(99);
}

// A ribbon label shows '&' only when it is doubled.
wxString RibbonText(const std::string& str)
{
    // For example, a title "R&D" becomes "R&&D", so the button shows the ampersand.
    wxString strText = wxString::FromUTF8(str);
    strText.Replace("&", "&&");
    return strText;
}

} // namespace

// Free entry point that forwards to the frame, which keeps the rotator state.
void AttachRotatorCommands(CMainFrame& frame)
{
    frame.AttachRotator();
}

void CMainFrame::AttachRotator()
{
    // Enable test shared by the commands that only queue work for an open port.
    auto connected = [this] { return m_bRotatorConnected; };
    // Step and path turns start from the heading: not before one is known.
    auto headingKnown = [this] { return m_bRotatorConnected && m_nHeading >= 0; };

    // Connect is enabled only when serial ports were found. Its state value is 1 while connected.
    // The same command both connects and disconnects, because OnRotatorConnect branches on
    // m_bRotatorConnected.
    m_commands.Attach(
        ID_CONNECT, [this] { OnRotatorConnect(); }, [this] { return m_nSerialPorts > 0; },
        [this] { return m_bRotatorConnected ? 1 : 0; });
    // The port, speed and protocol combos do nothing on their own. They are locked while
    // connected, so the values OnRotatorConnect read cannot change under an open link.
    for (int nId : {ID_COMBO_PORT, ID_COMBO_SPEED, ID_COMBO_PROTOCOL})
        m_commands.Attach(
            nId, [] {}, [this] { return !m_bRotatorConnected; });
    m_commands.Attach(
        ID_ROTATE_CCW, [this] { m_threadComms.PostRequest(Comms::ROTATOR_ROTATE_CCW); }, connected);
    m_commands.Attach(
        ID_ROTATE_CW, [this] { m_threadComms.PostRequest(Comms::ROTATOR_ROTATE_CW); }, connected);
    // Stop goes through RequestStop rather than a posted ROTATOR_ request.
    m_commands.Attach(
        ID_ROTATOR_STOP, [this] { m_threadComms.RequestStop(); }, connected);
    m_commands.Attach(
        ID_STEP_CCW, [this] { m_threadComms.RequestSetHeading(this, StepHeadingTenths(m_nHeading, -5)); },
        headingKnown);
    m_commands.Attach(
        ID_STEP_CW, [this] { m_threadComms.RequestSetHeading(this, StepHeadingTenths(m_nHeading, 5)); }, headingKnown);
    // Flipping toggles the long-path flag and relabels the button before asking for the opposite
    // of the current heading. Because of headingKnown, m_nHeading is never -1 here.
    m_commands.Attach(
        ID_ROTATOR_FLIP_PATH,
        [this] {
            m_bLongPath = !m_bLongPath;
            SetPathButtonText();
            m_threadComms.RequestSetHeading(this, OppositeHeadingTenths(m_nHeading));
        },
        headingKnown);
    m_commands.Attach(
        ID_ROTATOR_TRACE,
        [this] {
            m_bRotatorTrace = !m_bRotatorTrace;
            // The parameter is filled in between AllocRequest and QueueRequest, because once the
            // request is queued it belongs to the worker.
            CBackgroundRequest* pRequest = m_threadComms.AllocRequest(Comms::ROTATOR_SET_TRACE);
            pRequest->m_nParam1 = m_bRotatorTrace ? 1 : 0;
            m_threadComms.QueueRequest(pRequest);
        },
        {}, [this] { return m_bRotatorTrace ? 1 : 0; });
    m_commands.Attach(
        ID_COMBO_BEAMWIDTH,
        [this] {
            wxComboBox* pBeam = GetCombo(ID_COMBO_BEAMWIDTH);
            const int n = pBeam ? pBeam->GetSelection() : wxNOT_FOUND;
            if (n == wxNOT_FOUND) return;
            // Each beam-width entry carries its width as client data, stored as a pointer-sized
            // integer. The map is redrawn with the new m_n3dB before the width is stored and
            // saved.
            m_n3dB = static_cast<int>(reinterpret_cast<intptr_t>(pBeam->GetClientData(static_cast<unsigned>(n))));
            RedrawMap();
            RotatorOptions().m_rotator.n3dB = m_n3dB;
            SaveRotatorOptions();
        },
        connected);

    // A disabled element says why.
    const auto whyNotConnected = [this] {
        // An empty reason means connected. The step and path commands below rely on this to fall
        // through to their own reason.
        return std::string(m_bRotatorConnected ? ""
                                               : "The rotator is not connected: connect it with Rotator > Connect");
    };
    m_commands.SetWhyDisabled(ID_CONNECT, [] { return std::string("No serial port was found"); });
    for (int nId : {ID_COMBO_PORT, ID_COMBO_SPEED, ID_COMBO_PROTOCOL})
        m_commands.SetWhyDisabled(nId, [] { return std::string("Not while the rotator is connected"); });
    for (int nId : {int{ID_ROTATE_CCW}, int{ID_ROTATE_CW}, int{ID_ROTATOR_STOP}, int{ID_COMBO_BEAMWIDTH}})
        m_commands.SetWhyDisabled(nId, whyNotConnected);
    for (int nId : {int{ID_STEP_CCW}, int{ID_STEP_CW}, int{ID_ROTATOR_FLIP_PATH}})
        m_commands.SetWhyDisabled(nId, [whyNotConnected] {
            const std::string strWhy = whyNotConnected();
            return strWhy.empty() ? std::string("No heading has come from the rotator yet") : strWhy;
        });

    // The presets manager works on a copy; OK takes it, saves it and
    // rebuilds the preset buttons.
    m_commands.Attach(ID_ROTATOR_PRESETS, [this] {
        // The dialog copies the app's list, so Cancel leaves the presets and the ribbon as they
        // were. Only OK replaces the list, writes it to the default path and rebuilds the buttons.
        CTerravaneApp& app = wxGetApp();
        CRotatorBearingsDlg dlg(this, app.m_rotatorPresets, app.m_settings, app.m_options.m_home.dLat,
                                app.m_options.m_home.dLon);
        if (dlg.ShowModal() != wxID_OK) return;
        app.m_rotatorPresets.Copy(dlg.GetList());
        app.m_rotatorPresets.Save(CRotatorPresetList::GetDefaultPath());
        RebuildPresetPanels();
    });

    // Replies from the worker: the result of an open, and each heading reading.
    SetMessageHandler(tvmsg::Terravane::nMsgPortStatus, [this](CPostedMessage& msg) { OnMsgPortStatus(msg); });
    SetMessageHandler(tvmsg::Terravane::nMsgHeading10, [this](CPostedMessage& msg) { OnMsgHeading10(msg); });
}

void CMainFrame::RedrawMap()
{
    if (m_pView) m_pView->GetMap()->OnRedrawMessage(1);
}

void CMainFrame::SetPathButtonText()
{
    // The path command can appear in more than one button bar, so every one is relabelled. Realize
    // lets each bar re-lay out for the new text length.
    for (const SElement& e : FindElements(ID_ROTATOR_FLIP_PATH))
        if (e.pButtonBar) {
            e.pButtonBar->SetButtonText(ID_ROTATOR_FLIP_PATH, m_bLongPath ? "Long path" : "Short path");
            e.pButtonBar->Realize();
        }
}

void CMainFrame::OnRotatorConnect()
{
    COptions& rotator = RotatorOptions();
    // Disconnect: the saved flag is cleared first, then motion is stopped and the port close is
    // queued. The frame counts itself disconnected at once, without waiting for a port-status
    // reply. It then stops the poll and redraws to drop the heading overlay.
    if (m_bRotatorConnected) {
        rotator.m_rotator.bConnect = false;
        SaveRotatorOptions();
        m_threadComms.RequestStop();
        m_threadComms.PostRequest(Comms::ROTATOR_CLOSE);
        m_bRotatorConnected = false;
        KillTimer(TIMER_ROTATOR_POLL);
        RedrawMap();
        return;
    }
    wxComboBox* pPort = GetCombo(ID_COMBO_PORT);
    wxComboBox* pSpeed = GetCombo(ID_COMBO_SPEED);
    wxComboBox* pProtocol = GetCombo(ID_COMBO_PROTOCOL);
    // With no protocol selected, or a missing combo or an empty port or speed, nothing is sent and
    // nothing changes.
    if (!pPort || !pSpeed || !pProtocol || pProtocol->GetSelection() == wxNOT_FOUND) return;
    const std::string strPort = pPort->GetStringSelection().utf8_string();
    const std::string strSpeed = pSpeed->GetStringSelection().utf8_string();
    if (strPort.empty() || strSpeed.empty()) return;
    const int nType = static_cast<int>(
        reinterpret_cast<intptr_t>(pProtocol->GetClientData(static_cast<unsigned>(pProtocol->GetSelection()))));

    // The heading state is reset to -1 so the step and path commands stay disabled until the new
    // port sends its first reading.
    m_nHeading = -1;
    m_nLastHeading10 = -1;
    m_nFastPolls = 0;
    // bConnect stays false until OnMsgPortStatus reports that the open succeeded. A failed open is
    // therefore never saved as connected.
    rotator.m_rotator.bConnect = false;
    rotator.m_rotator.strPort = strPort;
    rotator.m_rotator.strSpeed = strSpeed;
    rotator.m_rotator.strProtocol = pProtocol->GetStringSelection().utf8_string();
    SaveRotatorOptions();

    // Any poll left from an earlier link is stopped. OnMsgPortStatus starts it again only on
    // success.
    KillTimer(TIMER_ROTATOR_POLL);
    CBackgroundRequest* pRequest = m_threadComms.AllocRequest(Comms::ROTATOR_OPEN);
    pRequest->m_nParam1 = nType;
    pRequest->m_strParam1 = strPort;
    pRequest->m_strParam2 = strSpeed;
    // The port-status reply is posted to this frame, where nMsgPortStatus is handled.
    pRequest->m_pReplyWnd = this;
    m_threadComms.QueueRequest(pRequest);
}

void CMainFrame::OnMsgPortStatus(const CPostedMessage& msg)
{
    // A nonzero lParam means the port opened. The same handler records both success and failure.
    m_bRotatorConnected = msg.lParam != 0;
    RotatorOptions().m_rotator.bConnect = m_bRotatorConnected;
    SaveRotatorOptions();
    KillTimer(TIMER_ROTATOR_POLL);
    if (m_bRotatorConnected) {
        // One reading is requested at once, and then the poll asks every second. Later intervals
        // come from OnHeading10's answer.
        m_threadComms.RequestHeading(this);
        StartTimer(TIMER_ROTATOR_POLL, 1000);
    }
    RedrawMap();
}

void CMainFrame::OnMsgHeading10(const CPostedMessage& msg)
{
    // The three heading fields are handed to OnHeading10 and copied back. It decides whether to
    // redraw and, when nPollMs is nonzero, the next poll interval.
    SRotatorHeading state{m_nHeading, m_nLastHeading10, m_nFastPolls};
    const SHeadingAction action = OnHeading10(state, msg.lParam);
    m_nHeading = state.nHeading;
    m_nLastHeading10 = state.nLastHeading10;
    m_nFastPolls = state.nFastPolls;
    if (action.bRedraw) RedrawMap();
    // A reading that arrives after a disconnect does not start the poll again.
    if (action.nPollMs != 0 && m_bRotatorConnected) StartTimer(TIMER_ROTATOR_POLL, action.nPollMs);
}

void CMainFrame::RotateToBearing(double dBearing)
{
    // An explicit bearing always leaves long-path mode, so the path button reads "Short path"
    // afterwards. The request is only sent while connected.
    const int nTenths = BearingToTenths(dBearing);
    if (m_bLongPath) {
        m_bLongPath = false;
        SetPathButtonText();
    }
    if (m_bRotatorConnected) m_threadComms.RequestSetHeading(this, nTenths);
}

void CMainFrame::RebuildPresetPanels()
{
    wxRibbonPage* pPage = nullptr;
    // The page is found by its label, ignoring case. No break, so the last matching page wins.
    // Without one, nothing is rebuilt.
    for (size_t i = 0; i < m_pRibbon->GetPageCount(); ++i)
        if (m_pRibbon->GetPage(i)->GetLabel().IsSameAs("Rotator", false)) pPage = m_pRibbon->GetPage(i);
    if (!pPage) return;
    if (auto* pMine = dynamic_cast<CMyRibbonPage*>(pPage)) pMine->Build(); // the table's panels first

    // Every panel after the last "Other" panel goes, with its commands.
    std::vector<wxRibbonPanel*> apPanels;
    for (wxWindow* pChild : pPage->GetChildren())
        if (auto* pPanel = dynamic_cast<wxRibbonPanel*>(pChild)) apPanels.push_back(pPanel);
    // nFirstRemoved ends just past the last "Other" panel. With no "Other" panel it stays 0, and
    // every panel on the page is destroyed.
    size_t nFirstRemoved = 0;
    for (size_t i = 0; i < apPanels.size(); ++i)
        if (apPanels[i]->GetLabel().IsSameAs("Other", false)) nFirstRemoved = i + 1;
    for (size_t i = nFirstRemoved; i < apPanels.size(); ++i)
        apPanels[i]->Destroy();
    // Element records in the preset id range are dropped. The map is ordered, so lower_bound
    // starts at the first preset id.
    for (auto it = m_mapElements.lower_bound(ID_PRESET_FIRST);
         it != m_mapElements.end() && it->first <= ID_PRESET_LAST;)
        it = m_mapElements.erase(it);
    // Each preset id that still has a command is given an empty handler in place of its old one. A
    // removed button then no longer carries an old bearing.
    for (int nId = ID_PRESET_FIRST; nId <= ID_PRESET_LAST; ++nId)
        if (m_commands.Find(nId)) m_commands.Attach(nId, {});

    const CRotatorPresetList& presets = wxGetApp().m_rotatorPresets;
    wxRibbonButtonBar* pBar = nullptr;
    int nShown = 0;
    // Ids follow the preset's position, not the count of shown presets. Hidden presets leave gaps
    // in the ids.
    for (size_t i = 0; i < presets.GetCount() && ID_PRESET_FIRST + static_cast<int>(i) <= ID_PRESET_LAST; ++i) {
        const CRotatorPreset& preset = presets[i];
        if (!preset.m_bShow) continue;
        // A new "Preset" panel starts for every five shown presets. For example, seven shown
        // presets make one panel of five and one of two.
        if (nShown++ % 5 == 0) {
            auto* pPanel = new CMyRibbonPanel(pPage, wxID_ANY, "Preset", wxNullBitmap, wxDefaultPosition, wxDefaultSize,
                                              wxRIBBON_PANEL_NO_AUTO_MINIMISE);
            pBar = new CMyRibbonButtonBar(pPanel);
            auto* pSizer = new wxBoxSizer(wxHORIZONTAL);
            pSizer->Add(pBar, 0, wxEXPAND);
            pPanel->SetSizer(pSizer);
        }
        const int nId = ID_PRESET_FIRST + static_cast<int>(i);
        pBar->AddButton(nId, RibbonText(preset.m_strTitle), LoadIcon("places/start-here", 32),
                        LoadIcon("places/start-here", 16), wxNullBitmap, wxNullBitmap, wxRIBBON_BUTTON_NORMAL,
                        wxEmptyString);
        pBar->SetButtonMinSizeClass(nId, wxRIBBON_BUTTONBAR_BUTTON_LARGE);
        AddElement(nId, SElement{nullptr, pBar, pBar, nullptr, false});
        const int nBearing = preset.m_nBearing;
        m_commands.Attach(
            nId,
            [this, nBearing] {
                if (m_bLongPath) {
                    m_bLongPath = false;
                    SetPathButtonText();
                }
                // Preset bearings are whole degrees, so 45 is sent as 450 tenths. Like
                // RotateToBearing, a preset switches back to the short path first.
                m_threadComms.RequestSetHeading(this, nBearing * 10);
            },
            [this] { return m_bRotatorConnected; },
            [this, nBearing] { return m_bRotatorConnected && nBearing == m_nHeading ? 1 : 0; });
    }
    // The page and ribbon must be realized after the panels change, and the frame laid out, before
    // the new buttons appear.
    pPage->Realize();
    RealizeRibbon();
    Layout();
}
