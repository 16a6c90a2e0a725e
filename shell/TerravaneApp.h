#pragma once
// The application object: owns the state that several parts of the program
// share, runs the start-up sequence, throttles the idle-time update of the
// ribbon's command states by keyboard and mouse activity, and shuts down.
#include <wx/app.h>
#include <wx/eventfilter.h>
#include <wx/font.h>
#include <wx/gdicmn.h>
#include <wx/timer.h>

#include <atomic>
#include <chrono>
#include <future>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "astro/SatelliteDefnList.h"
#include "core/Appearance.h"
#include "core/Options.h"
#include "core/SettingsStore.h"
#include "core/Station.h"
#include "feeds/RotatorPresets.h"
#include "platform/dde/gui/DDE.h"
#include "mapwnd/ShapeFile.h"
#include "platform/gfx/GfxTypes.h"

class CMainFrame;

// The keyboard and mouse counter: every key press, click or wheel turn, and
// every mouse move that changes the position, counts as input.
class CInputCounter : public wxEventFilter {
public:
    int FilterEvent(wxEvent& event) override;
    std::uint64_t GetCount() const { return m_nInputCount; }

private:
    std::uint64_t m_nInputCount = 0;
    wxPoint m_ptLastMouse{0, 0};
};

// The idle throttle: decides whether this idle pass may run the command-state
// updates: at most every nInterval ms after new input, else every 10 x nInterval.
class CIdleThrottle {
public:
    explicit CIdleThrottle(int nIntervalMs = 20) : m_nIdleInterval(nIntervalMs) {}
    bool ShouldRun(std::uint64_t nInputCount, std::chrono::steady_clock::time_point tNow);
    std::uint64_t GetIdleCount() const { return m_nIdleCount; }

private:
    int m_nIdleInterval;
    std::uint64_t m_nLastInputCount = 0;
    std::uint64_t m_nIdleCount = 0;
    std::chrono::steady_clock::time_point m_tLastIdle = std::chrono::steady_clock::now();
};

// Orders monitors by their left edges; equal edges keep their order.
void SortMonitors(std::vector<wxRect>& arRects, std::vector<std::string>& astrNames);

// The start-up switch: "/reset" or "--reset" as a whole argument (any case)
// among the arguments after the program name.
bool HasResetSwitch(const std::vector<std::string>& astrArgs);

class CStandardLayers;
class CTerravaneWnd;

class CTerravaneApp : public wxApp {
public:
    CTerravaneApp();
    ~CTerravaneApp() override;

    bool OnInit() override;
    int OnExit() override;

    CMainFrame* GetMainFrame() const { return m_pMainFrame; }
    // With TERRAVANE_EXIT_LOG set: writes the application log to that file.
    void WriteExitLog();
    // Called by the frame as it is destroyed.
    void OnMainFrameGone() { m_pMainFrame = nullptr; }

    // The start-up's work that the first picture does not need (the built
    // ribbon parts) waits until the map window has painted once (its first
    // paint decodes the maps and draws them); it is done then,
    // at the latest kDeferredStartMs after OnInit, or at once when a command
    // or a ribbon page needs it first. FinishStart does it (once; later
    // calls do nothing) and logs why; IsStartFinished tells whether it is done.
    static constexpr int kDeferredStartMs = 3000;
    void OnFirstMapPaint();
    void FinishStart(const char* pszWhy = "needed");
    bool IsStartFinished() const { return m_bStartFinished; }

    // Members shared with the rest of the program, in construction order.
    int m_nTrackerMode = 0;                   // DDE service registered: 0 none
    CDDEInstance m_ddeInstance;               // the tracking server (its texts, services, conversations)
    std::unique_ptr<CDDEServer> m_pDdeServer; // its service object; ended when the program closes
    std::atomic<bool> m_bClosing{false};      // set when the frame starts closing
    CMySettingsStore& m_settings = CMySettingsStore::Get(); // the settings store (the one the workers use)
    CAppearanceSettings m_appearance;         // appearance of the current layout
    COptions m_rotatorOptions;                // layout 99: the rotator connection
    COptions m_options;                       // the current layout
    CStationList m_stations;                  // the user's station list
    CRotatorPresetList m_rotatorPresets;      // "RotatorPresets.xml"
    std::string m_strDataFolder;              // the data folder
    std::string m_strInstallId;               // the install identifier text
    bool m_bReset = false;                    // started with "/reset"

    CSatelliteDefnList m_satellites;                 // the satellite catalogue (g_csSatellites)
    CSatelliteDefn m_mainSatellite;                  // the tracked satellite (g_csSatellites)
    std::vector<wxRect> m_arMonitors;                // monitor rectangles, sorted by left edge
    std::vector<std::string> m_astrMonitorNames;     // parallel to m_arMonitors
    std::vector<std::string> m_aPrivateFontFamilies; // families of the program's own fonts
    CNaturalEarthShapes m_countryShapes;             // country borders (type 0)
    CNaturalEarthShapes m_stateShapes;               // state and province borders (type 1)
    CShapeFile m_timeZoneShapes;                     // time-zone areas
    std::thread m_shapeReader;                       // reads the three above while the frame is built
    std::future<void> m_shapesRead;                  // ready once they are read

    // The map window, when it is made, takes what was started for it ahead
    // from the size its map area had at the last start's first paint: the
    // border and time-zone lines and the maps' decodes (each serves only
    // when the first paint's size and maps are the same).
    void HandMapAhead(CTerravaneWnd& wnd);

    // A monospace font ("Courier New" where it exists) at nPointSize, with the
    // weight and style of the GUI font; dialogs keep one per size.
    static wxFont CreateMonospaceFont(int nPointSize);
    // Makes the catalogue's satellite with that number the tracked one.
    void SetTrackedSatellite(int nNoradId) { ::SetTrackedSatellite(m_satellites, m_mainSatellite, nNoradId); }
    void OnAppAbout();
    // Registers the tracking server's service of interface nMode (0 none,
    // 1 "NFW32", 2 "Orbitron"); nothing when it is the current one.
    void SetTrackerMode(int nMode);
    // Ends the tracking server: its sockets and conversations close, texts
    // go nowhere. Done first when the program closes, so that busy clients
    // cannot hold the close up (their sockets would keep the event loop
    // from its idle work, which ends the program).
    void StopTrackingServer();
    // Rebuilds the monitor list from the displays.
    void EnumerateMonitors();

    CIdleThrottle m_idle;
    CInputCounter m_inputCounter;

private:
    // The start-up steps, in the order OnInit runs them.
    void InitLog();           // assertion handler, first log lines
    void InitCrashReporter(); // folders, crash handler
    void InitDataFolder();    // the data folder becomes the current folder
    void ReadCommandLine();   // "/reset"
    void LoadLayout();        // options, appearance, rotator options
    void LoadFonts();         // the program's own fonts
    void LoadStations();      // the user's station list
    void LoadMoonLibrary();   // the Moon ephemeris library
    void StartMapAhead();     // from the remembered map size: decodes and lines to prepare
    void LoadShapes();        // borders, states, time zones: started on a thread of their own
    void WaitForShapes();     // until they are read (before the map can paint)
    void JoinShapeReader();   // until that thread has also built the lines made ahead
    void ReadShapes();
    void LoadRotatorPresets();     // rotator presets
    void InstallInputCounter();    // image handlers, input counter, idle throttle
    void CreateMainFrame();        // frame, ribbon, view
    void PrefetchMaps();           // the map images start decoding
    void StartFrame();             // workers, first downloads, timers
    void SelectTrackedSatellite(); // the tracked satellite
    void AddMonitorButtons();      // monitor list and buttons
    void StartTrackingServer();    // the tracking-text server
    void ShowMainFrame();          // shown; SIGTERM and SIGINT close it
    void RequestFirstPaint();      // the map's first full calculation
    // After the first painted map (FinishStart):
    void BuildRibbonExtras(); // the Stations ribbon and other built ribbon parts
    // Runs one step, logging its time when TERRAVANE_STARTUP_TIMING is set.
    void TimedStep(const char* pszName, void (CTerravaneApp::*pfnStep)());
    // Keeps the map area's size (DIPs) and pixels per DIP for the next start.
    void RememberMapArea();

    void OnIdle(wxIdleEvent& event);
    int ReadLayoutNumber();

    CMainFrame* m_pMainFrame = nullptr;
    gfx::SizeF m_sizeMapAhead;                       // the remembered map size (0: none)
    float m_fPixelsPerDipAhead = 1.0f;               // and its pixels per DIP
    std::shared_ptr<CStandardLayers> m_pLayersAhead; // lines built on the shapes' thread
    std::unique_ptr<CTerravaneWnd> m_pMapsAhead;     // window-less: its maps decode ahead
    bool m_bReadyReported = false;
    bool m_bStartFinished = false;
    bool m_bTiming = false; // TERRAVANE_STARTUP_TIMING: each step logs its time
    wxTimer m_timerFinishStart;
};

wxDECLARE_APP(CTerravaneApp);
