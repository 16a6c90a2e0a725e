#include "shell/TerravaneApp.h"

#include <wx/aboutdlg.h>
#include <wx/generic/aboutdlgg.h>
#include <wx/display.h>
#include <wx/image.h>
#include <wx/settings.h>

#include <glib-unix.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <future>
#include <system_error>
#include <unistd.h>

#include "astro/MoonDataLibrary.h"
#include "core/AppFolders.h"
#include "core/AppLog.h"
#include "core/AtomicFile.h"
#include "core/Credits.h"
#include "core/ProcessClock.h"
#include "core/TrackingText.h"
#include "core/gui/ShellExecute.h"
#include "mapwnd/PrivateFonts.h"
#include "mapwnd/SatelliteLayer.h"
#include "mapwnd/StandardLayers.h"
#include "mapwnd/ShapeFile.h"
#include "mapwnd/gui/TerravaneWndGui.h"
#include "platform/dde/gui/TrackingServer.h"
#include "shell/DXSpotsRibbon.h"
#include "shell/CrashHandler.h"
#include "shell/LayoutSave.h"
#include "shell/MainFrame.h"
#include "shell/ModalDialogs.h"
#include "shell/ProgramIcon.h"
#include "shell/TerravaneView.h"

wxIMPLEMENT_APP_NO_MAIN(CTerravaneApp);

// ---------------------------------------------------------------------------
// Input counting and the idle throttle

int CInputCounter::FilterEvent(wxEvent& event)
{
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_KEY_DOWN) {
        ++m_nInputCount;
        return Event_Skip;
    }
    const bool bMove = type == wxEVT_MOTION;
    const bool bOther = type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_UP || type == wxEVT_LEFT_DCLICK ||
                        type == wxEVT_RIGHT_DOWN || type == wxEVT_RIGHT_UP || type == wxEVT_RIGHT_DCLICK ||
                        type == wxEVT_MIDDLE_DOWN || type == wxEVT_MIDDLE_UP || type == wxEVT_MIDDLE_DCLICK ||
                        type == wxEVT_MOUSEWHEEL;
    if (!bMove && !bOther) return Event_Skip;
    // The cursor position on the screen.
    const auto& mouse = static_cast<const wxMouseEvent&>(event);
    wxPoint pt = mouse.GetPosition();
    if (auto* pWnd = dynamic_cast<wxWindow*>(event.GetEventObject())) pt = pWnd->ClientToScreen(pt);
    // A move that leaves the cursor where it was is not input.
    if (bMove && pt == m_ptLastMouse) return Event_Skip;
    m_ptLastMouse = pt;
    ++m_nInputCount;
    return Event_Skip;
}

bool CIdleThrottle::ShouldRun(std::uint64_t nInputCount, std::chrono::steady_clock::time_point tNow)
{
    int nFactor = 10;
    if (nInputCount != m_nLastInputCount) {
        m_nLastInputCount = nInputCount;
        nFactor = 1;
    }
    const auto nElapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(tNow - m_tLastIdle).count();
    if (nElapsedMs <= m_nIdleInterval * nFactor) return false;
    ++m_nIdleCount;
    m_tLastIdle = tNow;
    return true;
}

void SortMonitors(std::vector<wxRect>& arRects, std::vector<std::string>& astrNames)
{
    std::vector<size_t> an(arRects.size());
    for (size_t i = 0; i < an.size(); ++i)
        an[i] = i;
    std::stable_sort(an.begin(), an.end(), [&](size_t a, size_t b) { return arRects[b].x > arRects[a].x; });
    std::vector<wxRect> arSorted;
    std::vector<std::string> astrSorted;
    for (size_t i : an) {
        arSorted.push_back(arRects[i]);
        astrSorted.push_back(i < astrNames.size() ? astrNames[i] : std::string());
    }
    arRects = std::move(arSorted);
    astrNames = std::move(astrSorted);
}

bool HasResetSwitch(const std::vector<std::string>& astrArgs)
{
    for (size_t i = 1; i < astrArgs.size(); ++i) {
        std::string str = astrArgs[i];
        std::transform(str.begin(), str.end(), str.begin(), [](unsigned char c) { return std::tolower(c); });
        if (str == "/reset" || str == "--reset") return true;
    }
    return false;
}

// ---------------------------------------------------------------------------

namespace {

// SIGTERM and SIGINT close the window the normal way: workers stopped,
// layout saved. An open menu is closed and the modal dialogs are ended first
// (innermost first; the code that showed each carries on as after a cancel),
// and the frame closes once no modal loop runs on the stack any more: its
// deletion would destroy a dialog that still runs inside its own loop.
gboolean CloseWhenNoDialogIsOpen(gpointer)
{
    if (CModalDialogs::CloseMenus() || CModalDialogs::Get().EndInnermost()) {
        g_timeout_add(10, CloseWhenNoDialogIsOpen, nullptr); // once that loop has returned
        return G_SOURCE_REMOVE;
    }
    CTerravaneApp& app = wxGetApp();
    if (CMainFrame* pFrame = app.GetMainFrame()) {
        if (!app.m_bClosing) pFrame->Close();
    } else {
        app.ExitMainLoop();
    }
    return G_SOURCE_REMOVE;
}

gboolean OnTerminateSignal(gpointer)
{
    // Nobody is there to answer a question at log-out: a save that fails
    // while closing is logged, and the program ends all the same.
    if (CMainFrame* pFrame = wxGetApp().GetMainFrame()) {
        pFrame->GetLayoutSave().SetUnattended();
        pFrame->GetSettingsSave().SetUnattended();
    }
    // Nor is a dialog shown from now on (a command already on its way, the
    // code after a dialog that is ended): nobody would answer it, and the
    // frame it belongs to is going.
    CModalDialogs::Get().RefuseNewDialogs();
    // The tracking server ends first: its clients could keep the loop from
    // the idle work that ends dialogs and the frame, and their sockets hold
    // descriptors the saves need.
    wxGetApp().StopTrackingServer();
    CloseWhenNoDialogIsOpen(nullptr);
    return G_SOURCE_CONTINUE;
}

} // namespace

CTerravaneApp::CTerravaneApp()
{
    SetAppName("Terravane");
}

CTerravaneApp::~CTerravaneApp()
{
    JoinShapeReader();
    TheMoonDataLibrary().Unload();
}

int CTerravaneApp::ReadLayoutNumber()
{
    int nLayout = 0;
    m_settings.Read("m_nLayout", nLayout);
    return std::clamp(nLayout, 0, 10);
}

bool CTerravaneApp::OnInit()
{
    // Fontconfig reads its set-up and the program's fonts on a thread of its
    // own while the log, the data folder and the layout are made ready: one
    // file after the other, which on a cold disk cache behind other disk
    // traffic takes hundreds of milliseconds. LoadFonts waits for it. Not
    // before the toolkit has started: its start changes the environment
    // (G_FILENAME_ENCODING, DESKTOP_STARTUP_ID), which fontconfig reads, and
    // reading the environment while another thread changes it can crash.
    StartLoadingPrivateFonts(CAppFolders::GetProgramFolder() / "Fonts");
    // The start-up steps, in their order; each part of the program fills its
    // own step. With TERRAVANE_STARTUP_TIMING set each step logs its time.
    const char* pszTiming = std::getenv("TERRAVANE_STARTUP_TIMING");
    m_bTiming = pszTiming && *pszTiming;
    // A diagnostic aid for scripts on a slow machine: with
    // TERRAVANE_WORKER_STOP_MS set, the close waits that long for each worker
    // to serve its queue and to stop (CMainFrame::kWorkerStopMs otherwise).
    if (const char* psz = std::getenv("TERRAVANE_WORKER_STOP_MS"); psz && *psz) {
        const long nMs = std::strtol(psz, nullptr, 10);
        if (nMs > 0 && nMs <= 3600000) CMainFrame::SetWorkerStopLimits(static_cast<int>(nMs), 0);
    }
    TimedStep("InitLog", &CTerravaneApp::InitLog);
    // A file or page the desktop could not open is shown in a box (xdg-open
    // ends after the command that started it).
    InstallShellOpenFailureBox();
    TimedStep("InitCrashReporter", &CTerravaneApp::InitCrashReporter);
    TimedStep("InitDataFolder", &CTerravaneApp::InitDataFolder);
    TimedStep("ReadCommandLine", &CTerravaneApp::ReadCommandLine);
    TimedStep("LoadLayout", &CTerravaneApp::LoadLayout);
    TimedStep("LoadFonts", &CTerravaneApp::LoadFonts);
    TimedStep("LoadStations", &CTerravaneApp::LoadStations);
    TimedStep("LoadMoonLibrary", &CTerravaneApp::LoadMoonLibrary);
    TimedStep("StartMapAhead", &CTerravaneApp::StartMapAhead);
    TimedStep("LoadShapes", &CTerravaneApp::LoadShapes);
    TimedStep("LoadRotatorPresets", &CTerravaneApp::LoadRotatorPresets);
    TimedStep("InstallInputCounter", &CTerravaneApp::InstallInputCounter);
    TimedStep("CreateMainFrame", &CTerravaneApp::CreateMainFrame);
    TimedStep("PrefetchMaps", &CTerravaneApp::PrefetchMaps);
    TimedStep("StartFrame", &CTerravaneApp::StartFrame);
    TimedStep("SelectTrackedSatellite", &CTerravaneApp::SelectTrackedSatellite);
    TimedStep("AddMonitorButtons", &CTerravaneApp::AddMonitorButtons);
    TimedStep("WaitForShapes", &CTerravaneApp::WaitForShapes);
    TimedStep("StartTrackingServer", &CTerravaneApp::StartTrackingServer);
    TimedStep("ShowMainFrame", &CTerravaneApp::ShowMainFrame);
    TimedStep("RequestFirstPaint", &CTerravaneApp::RequestFirstPaint);
    AppLog("Start-up complete, layout %d", m_options.m_nLayout);
    // What is left waits for the map's first paint (or this timer, when the
    // map does not paint).
    m_timerFinishStart.SetOwner(this);
    Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { FinishStart("time"); }, m_timerFinishStart.GetId());
    m_timerFinishStart.StartOnce(kDeferredStartMs);
    return true;
}

void CTerravaneApp::OnFirstMapPaint()
{
    RememberMapArea();
    // After the paint that called this has ended.
    if (!m_bStartFinished) CallAfter([this] { FinishStart("first paint"); });
}

void CTerravaneApp::FinishStart(const char* pszWhy)
{
    // (Not while the frame is being made: a ribbon event then waits.)
    if (m_bStartFinished || !m_pMainFrame) return;
    m_bStartFinished = true;
    m_timerFinishStart.Stop();
    if (m_bClosing) return;
    TimedStep("BuildRibbonExtras", &CTerravaneApp::BuildRibbonExtras);
    AppLog("Start-up finished (%s)", pszWhy);
}

void CTerravaneApp::TimedStep(const char* pszName, void (CTerravaneApp::*pfnStep)())
{
    const auto tStart = std::chrono::steady_clock::now();
    (this->*pfnStep)();
    if (m_bTiming)
        AppLog("Start-up step %s: %.1f ms (%.0f ms after start)", pszName,
               std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - tStart).count(),
               MillisecondsSinceProgramStart());
}

void CTerravaneApp::InitLog()
{
    // The command line is ours ("/reset" is not an option in wx's sense).
    // A failed library check is logged; it never stops the program in a box.
    wxSetAssertHandler([](const wxString& strFile, int nLine, const wxString& strFunc, const wxString& strCond,
                          const wxString& strMsg) {
        AppLog("Assertion %s failed in %s (%s:%d): %s", strCond.utf8_str().data(), strFunc.utf8_str().data(),
               strFile.utf8_str().data(), nLine, strMsg.utf8_str().data());
        std::fprintf(stderr, "Terravane: assertion %s failed: %s\n", strCond.utf8_str().data(),
                     strMsg.utf8_str().data());
    });
    AppLog("Project start: 25th August 2018, 05:31:05");
    AppLog("%s", std::string(41, '-').c_str());
}

void CTerravaneApp::InitCrashReporter()
{
    // The crash reporter writes into the data folder.
    CAppFolders::Init();
    InstallCrashHandler(CAppFolders::GetDataFolder(), GetProgramVersion());
}

void CTerravaneApp::InitDataFolder()
{
    // The data folder is the current folder.
    m_strDataFolder = CAppFolders::GetDataFolder().string();
    if (chdir(m_strDataFolder.c_str()) != 0) AppLog("Cannot make %s the current folder", m_strDataFolder.c_str());
    // The log goes to disk as it is written, so a crash or a reset leaves
    // it behind; saves that a crash interrupted leave temporary files.
    std::string strError;
    if (!CAppLog::Get().StartDiskFile(CAppFolders::GetTempFolder() / "Terravane.log", &strError))
        AppLog("The log stays in memory only: %s", strError.c_str());
    RemoveStaleTemporaryFiles(CAppFolders::GetDataFolder());
    RemoveStaleTemporaryFiles(CAppFolders::GetConfigFolder());
}

void CTerravaneApp::ReadCommandLine()
{
    std::vector<std::string> astrArgs;
    for (int i = 0; i < argc; ++i)
        astrArgs.push_back(argv[i].utf8_string());
    m_bReset = HasResetSwitch(astrArgs);
}

void CTerravaneApp::LoadLayout()
{
    // The layout: options (defaults after a reset), saved at once.
    if (m_options.m_nLayout < 0) m_options.m_nLayout = ReadLayoutNumber();
    if (!m_bReset) m_options.Load(m_options.m_nLayout);
    m_options.SetCentreToHome(false);
    m_options.SetModified(); // no frame yet: saves now
    if (m_bReset)
        m_appearance.SetDefaults();
    else
        m_appearance.Load(m_options.m_nLayout, m_options);
    m_rotatorOptions.Load(99);
}

void CTerravaneApp::LoadFonts()
{
    // Before the first window: the toolkit's text comes from Pango as well.
    std::string strFontError;
    double fReadMs = 0.0;
    if (!FinishLoadingPrivateFonts(&strFontError, &fReadMs)) AppLog("Private fonts: %s", strFontError.c_str());
    if (m_bTiming) AppLog("Start-up fonts: %.1f ms on their own thread", fReadMs);
    if (auto pFonts = GetPrivateFontCollection()) m_aPrivateFontFamilies = pFonts->m_astrFamilies;
}

void CTerravaneApp::LoadStations()
{
    m_stations.Load(CStationList::GetUserListPath(), true);
}

void CTerravaneApp::LoadMoonLibrary()
{
    // A missing library is not reported: the Moon panel then shows the
    // program's own values.
    TheMoonDataLibrary().Load();
}

namespace {

constexpr const char* kMapAreaSize = "MapAreaSize";
constexpr const char* kMapPixelsPerDip = "MapPixelsPerDip";

} // namespace

void CTerravaneApp::StartMapAhead()
{
    CSettingsRect rc;
    float fPixelsPerDip = 0.0f;
    if (!m_settings.Read(kMapAreaSize, rc) || !m_settings.Read(kMapPixelsPerDip, fPixelsPerDip)) return;
    const gfx::SizeF size{static_cast<float>(rc.right - rc.left), static_cast<float>(rc.bottom - rc.top)};
    // Only a size the map is drawn at (a smaller one shows the background).
    if (!(size.width >= 300.0f && size.height >= 150.0f && size.width <= 32768.0f && size.height <= 32768.0f) ||
        !(fPixelsPerDip > 0.0f && fPixelsPerDip <= 8.0f))
        return;
    m_sizeMapAhead = size;
    m_fPixelsPerDipAhead = fPixelsPerDip;
    m_pLayersAhead = std::make_shared<CStandardLayers>();
    m_pMapsAhead = std::make_unique<CTerravaneWnd>(m_options);
    m_pMapsAhead->PrefetchMaps(size, fPixelsPerDip, true);
}

void CTerravaneApp::HandMapAhead(CTerravaneWnd& wnd)
{
    // Once: a map window made later starts afresh.
    if (m_pLayersAhead) {
        CStandardLayers::Install(wnd, std::move(m_pLayersAhead));
        // Its lines may still be in the making when the window is shown.
        wnd.SetAwaitAhead([this] { JoinShapeReader(); });
    }
    if (m_pMapsAhead) wnd.AdoptPrefetches(*m_pMapsAhead);
    m_pLayersAhead.reset();
    m_pMapsAhead.reset();
}

void CTerravaneApp::RememberMapArea()
{
    auto* pMap = m_pMainFrame ? dynamic_cast<CTerravaneWndGui*>(m_pMainFrame->GetView()->GetMap()) : nullptr;
    if (!pMap) return;
    const wxSize size = pMap->GetClientSize();
    const CSettingsRect rc{0, 0, size.x, size.y};
    const float fPixelsPerDip = pMap->GetPixelsPerDip();
    CSettingsRect rcOld;
    float fOld = 0.0f;
    if (m_settings.Read(kMapAreaSize, rcOld) && rcOld == rc && m_settings.Read(kMapPixelsPerDip, fOld) &&
        fOld == fPixelsPerDip)
        return;
    m_settings.WriteRecord(kMapAreaSize, rc);
    m_settings.WriteRecord(kMapPixelsPerDip, fPixelsPerDip);
}

void CTerravaneApp::LoadShapes()
{
    // Read once, never while painting, on a thread of their own while the
    // frame is built; the map window is handed them when it is created and
    // reads them only when it paints, after WaitForShapes. The lines of the
    // remembered map size are built there next (the layers' object is
    // handed to the map window, whose first paint waits for the thread's
    // end). The maps' decodes for that size run one after the other on a
    // thread of their own meanwhile (both at once would leave the frame's
    // making less than a core).
    if (m_pMapsAhead) {
        auto decode = [afn = m_pMapsAhead->TakeDeferredDecodes()] {
            for (const std::function<void()>& fn : afn)
                fn();
        };
        try {
            std::thread(decode).detach();
        } catch (const std::system_error&) {
            decode();
        }
    }
    auto pRead = std::make_shared<std::promise<void>>();
    m_shapesRead = pRead->get_future();
    auto read = [this, pRead, pLayers = m_pLayersAhead, size = m_sizeMapAhead, fPixelsPerDip = m_fPixelsPerDipAhead,
                 options = m_options] {
        ReadShapes();
        pRead->set_value();
        if (pLayers)
            pLayers->BuildLinesAhead(size, fPixelsPerDip, options, &m_countryShapes, &m_stateShapes, &m_timeZoneShapes);
    };
    try {
        m_shapeReader = std::thread(read);
    } catch (const std::system_error&) {
        read();
    }
}

void CTerravaneApp::WaitForShapes()
{
    if (m_shapesRead.valid()) m_shapesRead.wait();
}

void CTerravaneApp::JoinShapeReader()
{
    if (m_shapeReader.joinable()) m_shapeReader.join();
}

void CTerravaneApp::ReadShapes()
{
    const std::filesystem::path folder = CAppFolders::GetProgramFolder();
    std::string strError;
    if (!m_timeZoneShapes.Read(TimeZoneShapePath(folder, ".shp"), TimeZoneShapePath(folder, ".shx"), &strError))
        AppLog("Time-zone shapes: %s", strError.c_str());
    m_countryShapes.m_nType = 0;
    if (!m_countryShapes.Load(folder, &strError)) AppLog("Country borders: %s", strError.c_str());
    m_stateShapes.m_nType = 1;
    if (!m_stateShapes.Load(folder, &strError)) AppLog("State borders: %s", strError.c_str());
    AppLog("Shapes read: %zu country, %zu state and %zu time-zone parts", m_countryShapes.GetPartCount(),
           m_stateShapes.GetPartCount(), m_timeZoneShapes.GetPartCount());
}

void CTerravaneApp::LoadRotatorPresets()
{
    m_rotatorPresets.Load(CRotatorPresetList::GetDefaultPath());
}

void CTerravaneApp::InstallInputCounter()
{
    wxInitAllImageHandlers();
    wxEvtHandler::AddFilter(&m_inputCounter);
    Bind(wxEVT_IDLE, &CTerravaneApp::OnIdle, this);
}

void CTerravaneApp::CreateMainFrame()
{
    // The frame, its ribbon and the view.
    m_pMainFrame = new CMainFrame(CMainFrame::ReadFirstIconsAhead());
    SetTopWindow(m_pMainFrame);
    COptions::SetFrameTarget(m_pMainFrame);
}

void CTerravaneApp::PrefetchMaps()
{
    // The frame has laid the map window out: its maps decode on threads
    // while the window is shown, at the width its first paint needs.
    auto* pMap = dynamic_cast<CTerravaneWndGui*>(m_pMainFrame->GetView()->GetMap());
    if (!pMap) return;
    const wxSize size = pMap->GetClientSize();
    pMap->GetCore().PrefetchMaps({static_cast<float>(size.x), static_cast<float>(size.y)}, pMap->GetPixelsPerDip());
}

void CTerravaneApp::BuildRibbonExtras()
{
    // The ribbon is laid out once, after all of them.
    m_pMainFrame->BeginRibbonBatch();
    m_pMainFrame->GetView()->BuildStationsRibbon();
    m_pMainFrame->RebuildPresetPanels();
    BuildDXSpotLimitMenus(*m_pMainFrame);
    BuildDXSpotRibbon(*m_pMainFrame);
    m_pMainFrame->EndRibbonBatch();
}

void CTerravaneApp::StartFrame()
{
    // Workers, first downloads, timers.
    m_pMainFrame->StartBackground();
}

void CTerravaneApp::SelectTrackedSatellite()
{
    SetTrackedSatellite(m_options.m_satellite.main.nNoradID);
    TheMapSatelliteSource() = {&m_satellites, &m_mainSatellite};
}

void CTerravaneApp::AddMonitorButtons()
{
    EnumerateMonitors();
    m_pMainFrame->AddMonitorButtons();
}

void CTerravaneApp::ShowMainFrame()
{
    // Shown and raised once laid out (raising shows it).
    m_pMainFrame->Show();
    m_pMainFrame->Raise();
    // Files set aside while loading (a layout, appearance, station or
    // settings file that could not be read) and a tracking server that could
    // not start are told in one notice.
    const std::vector<std::string> astrNotices = TakeFileNotices();
    if (!astrNotices.empty()) {
        std::string strText;
        for (const std::string& str : astrNotices)
            strText += (strText.empty() ? "" : "\n\n") + str;
        ShowNotice(m_pMainFrame, "Terravane", wxString::FromUTF8(strText));
    }
    CModalDialogs::Get().Register();
    g_unix_signal_add(SIGTERM, OnTerminateSignal, nullptr);
    g_unix_signal_add(SIGINT, OnTerminateSignal, nullptr);
}

void CTerravaneApp::StartTrackingServer()
{
    // The tracking-text server: its log lines go to the application log, the
    // map's texts reach it through PostTrackingData, and the layout's
    // interface decides which service is registered.
    m_ddeInstance.m_fnLog = [](const std::string& strLine) { AppLog("%s", strLine.c_str()); };
    if (!m_pDdeServer) m_pDdeServer = std::make_unique<CDDEServer>(m_ddeInstance);
    if (m_ddeInstance.Initialize()) {
        m_ddeInstance.Log("DDE Initialised, ID = %08X", m_ddeInstance.m_idInst);
    } else {
        // (Its socket folder is taken, by another user or as a link.)
        AddFileNotice("The tracking server is off: " + m_ddeInstance.GetLastErrorText() + ".");
    }
    SetTrackingDataSink([this](const char* pszText) {
        PublishTrackingText(m_ddeInstance, static_cast<int>(m_options.m_nDDEFormat), pszText);
    });
    SetTrackerMode(static_cast<int>(m_options.m_nDDEFormat));
}

void CTerravaneApp::SetTrackerMode(int nMode)
{
    if (m_pDdeServer && m_ddeInstance.m_idInst != 0) SwitchTrackerService(*m_pDdeServer, m_nTrackerMode, nMode);
}

void CTerravaneApp::StopTrackingServer()
{
    SetTrackingDataSink({});
    m_pDdeServer.reset();
}

void CTerravaneApp::RequestFirstPaint()
{
    m_pMainFrame->GetView()->GetMap()->RequestRecalc();
}

void CTerravaneApp::OnIdle(wxIdleEvent& event)
{
    // The command states of the ribbon are brought up to date at most every
    // 20 ms after new input and every 200 ms otherwise.
    const bool bRun = m_idle.ShouldRun(m_inputCounter.GetCount(), std::chrono::steady_clock::now());
    wxUpdateUIEvent::SetUpdateInterval(bRun ? 0 : -1);
    if (!m_bReadyReported && m_pMainFrame && m_pMainFrame->IsShown()) {
        // A diagnostic aid for scripts: with TERRAVANE_READY_FILE set, that
        // file is written once the window is up.
        m_bReadyReported = true;
        if (const char* pszPath = std::getenv("TERRAVANE_READY_FILE"); pszPath && *pszPath)
            WriteFileAtomic(pszPath, std::to_string(getpid()) + "\n");
    }
    event.Skip();
}

void CTerravaneApp::WriteExitLog()
{
    // A diagnostic aid: with TERRAVANE_EXIT_LOG set, the application log is
    // written to that file when the program ends.
    const char* pszPath = std::getenv("TERRAVANE_EXIT_LOG");
    if (!pszPath || !*pszPath) return;
    std::string strText;
    for (const std::string& strLine : CAppLog::Get().GetLines())
        strText += strLine + "\n";
    WriteFileAtomic(pszPath, strText);
}

void CTerravaneApp::EnumerateMonitors()
{
    m_arMonitors.clear();
    m_astrMonitorNames.clear();
    for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) {
        const wxDisplay display(i);
        m_arMonitors.push_back(display.GetGeometry());
        wxString strName = display.GetName();
        strName.Trim();
        m_astrMonitorNames.push_back(strName.utf8_string());
    }
    SortMonitors(m_arMonitors, m_astrMonitorNames);
}

wxFont CTerravaneApp::CreateMonospaceFont(int nPointSize)
{
    const wxFont gui = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    wxFont font(wxFontInfo(nPointSize).Family(wxFONTFAMILY_TELETYPE).FaceName("Courier New"));
    if (!font.IsOk()) font = wxFont(wxFontInfo(nPointSize).Family(wxFONTFAMILY_TELETYPE));
    font.SetWeight(gui.GetWeight());
    font.SetStyle(gui.GetStyle());
    return font;
}

void CTerravaneApp::OnAppAbout()
{
    std::time_t t = std::time(nullptr);
    std::tm tmLocal{};
    const int nYear = localtime_r(&t, &tmLocal) ? tmLocal.tm_year + 1900 : 0;
    wxAboutDialogInfo info;
    info.SetName("Terravane");
    info.SetVersion(GetProgramVersion()); // shown once, after the name
    wxString strText = wxString::Format("Build date: %s at %s\n\nMade with:", GetBuildDate(), __TIME__);
    for (const SCredit& credit : GetShippedCredits())
        strText += wxString::Format("\n%s: %s (%s)", wxString::FromUTF8(credit.pszWhat),
                                    wxString::FromUTF8(credit.pszSource), wxString::FromUTF8(credit.pszLicence));
    strText += "\n\nThe licence texts are in the program folder's Licences folder.";
    info.SetDescription(strText);
    info.SetCopyright(wxString::Format("Copyright (c) Orrin QX0ZZ %d", nYear));
    const wxBitmap bmpIcon = GetProgramIconBitmap(64);
    if (bmpIcon.IsOk()) {
        wxIcon icon;
        icon.CopyFromBitmap(bmpIcon);
        info.SetIcon(icon);
    }
    // The program's own dialog (the desktop's shows a missing picture for an
    // icon it cannot find, and hides the credits behind a button).
    wxGenericAboutBox(info, m_pMainFrame);
}

int CTerravaneApp::OnExit()
{
    RemoveShellOpenFailureBox();
    CModalDialogs::Get().Unregister();
    m_timerFinishStart.Stop();
    wxEvtHandler::RemoveFilter(&m_inputCounter);
    // The tracking server ends while the socket layer still runs.
    StopTrackingServer();
    AppLog("Exit");
    WriteExitLog();
    return wxApp::OnExit();
}
