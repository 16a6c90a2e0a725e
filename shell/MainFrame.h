#pragma once
// The main frame: the program's only top-level window, with the ribbon built
// from the ribbon table, the view, the three workers and their start and stop,
// the frame timers with the download schedule and the deferred save of the
// options. It is the message target that workers and option changes post to.
#include <wx/frame.h>
#include <wx/timer.h>
#include <wx/toolbar.h>

#include <wx/image.h>

#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/MessageTarget.h"
#include "core/gui/MyRibbonBar.h"
#include "feeds/AuroraData.h"
#include "feeds/SpaceWeather.h"
#include "feeds/Workers.h"
#include "shell/CommandTable.h"
#include "shell/LayoutSave.h"
#include "shell/RibbonTable.h"

class CTerravaneView;

// The items (text, data) of a combo box and the one selected (-1: none).
struct SComboFill {
    std::vector<std::pair<wxString, int>> aItems;
    int nSelection = -1;
};
struct SViewCommandRouting;
class wxComboBox;
class wxMenu;

// Why a command that full screen holds back is disabled (its tooltip).
extern const char* const g_pszNotInFullScreen;

// Icons of the ribbon decoded ahead, by name and size.
using CIconImages = std::map<std::pair<std::string, int>, wxImage>;

class CMainFrame : public wxFrame, public IMessageTarget, public IRibbonToolTips {
public:
    enum : int {
        TIMER_SPACE_WEATHER = 100,
        TIMER_ROTATOR_POLL = 101,
        TIMER_DST = 103,
        TIMER_AURORA = 104,
        TIMER_UPDATE_CHECK = 105,
        TIMER_RESTART_GRAPHICS = 106,
        TIMER_SAVE_OPTIONS = 109,
    };
    // How soon a failed save of the layout is tried again.
    static constexpr int kSaveRetryMs = 5000;
    // How long the close waits for each worker to serve its queue, and then
    // to stop. A worker that did not stop by then ends the process with
    // everything saved (exit status nExitStatus, 0 at log-out). Tests widen
    // the wait, and make such an end a failure of their process.
    static constexpr int kWorkerStopMs = 5000;
    static void SetWorkerStopLimits(int nWaitMs, int nExitStatus);

    // iconsAhead: icons being decoded on a thread (ReadFirstIconsAhead).
    explicit CMainFrame(std::future<CIconImages> iconsAhead = {});
    ~CMainFrame() override;
    // Starts decoding, on a thread, the icons the frame shows first (the
    // quick-access buttons and the first tab's), while the frame is made.
    static std::future<CIconImages> ReadFirstIconsAhead();

    // IMessageTarget: any thread.
    bool PostMessage(CPostedMessage msg) override;
    bool SendMessage(CPostedMessage msg, const std::atomic<bool>* pbAbort = nullptr) override;

    // Handlers of registered messages that other parts of the program attach
    // (space weather, aurora, rotator, update notice); UI thread.
    void SetMessageHandler(unsigned nMsg, std::function<void(CPostedMessage&)> fnHandler);

    CCommandTable& GetCommands() { return m_commands; }
    // Runs a command as if its ribbon element had been used.
    bool ExecuteCommand(int nId) { return m_commands.Execute(nId); }
    // Delivers a command event, as a ribbon element does.
    void SendCommand(int nId);

    CTerravaneView* GetView() const { return m_pView; }
    CMyMFCRibbonBar* GetRibbonBar() const { return m_pRibbon; }

    // Ribbon elements by command id (a command may have several elements).
    struct SElement {
        const SRibbonRow* pRow = nullptr;
        wxWindow* pWnd = nullptr;                // control, or the button bar
        wxRibbonButtonBar* pButtonBar = nullptr; // when the element is a button
        wxToolBar* pToolBar = nullptr;           // quick-access / tab-row buttons
        bool bBuiltIn = false;                   // the ribbon bar's own buttons
    };
    // The tabs holding the command's elements are made first (a tab other
    // than the first is made when first shown or looked up).
    std::vector<SElement> FindElements(int nId);
    // Ids of every element (every tab made), one entry per appearance.
    std::vector<int> GetBuiltIds();

    // The menu of a drop-down element as the user would get it.
    std::unique_ptr<wxMenu> BuildDropDownMenu(int nId);
    // Items that an area appends to the menu of a drop-down element (also of
    // one it adds to the ribbon at run time).
    void SetMenuExtras(int nId, std::function<void(wxMenu&)> fnFill) { m_mapMenuExtras[nId] = std::move(fnFill); }

    // Menu items take ids below 32767: a command id above that gets a
    // reserved id of its own, and back.
    int MenuIdFor(int nCommandId);
    int CommandIdFor(int nMenuId) const;

    // Why a command cannot be used in this version (nothing attached to it,
    // a dialog not supplied, a map not installed); empty when it can. Its
    // elements are disabled and show this as their tooltip.
    std::string GetUnavailableText(int nId) const;
    // The tooltip of an element of a command in the command's present
    // state: why it cannot be used (GetUnavailableText, or why its enable
    // rule disables it where there is a reason), else strTip, its own.
    std::string GetToolTipNow(int nId, const std::string& strTip) const;
    // IRibbonToolTips: the same for a ribbon button.
    wxString GetButtonToolTip(int nId, const wxString& strHelp) const override;

    int GetSliderPos(int nId);
    void SetSliderPos(int nId, int nPos);
    wxComboBox* GetCombo(int nId);

    // With two or more monitors: a separator and one button per monitor
    // (22100 + i) at the right of the tab row; each moves the frame there,
    // maximised.
    void AddMonitorButtons();

    // Puts the update button (396) back in the Home/"Online" panel with the
    // text given, once an update has been announced; hidden until then.
    void ShowUpdateButton(const std::string& strText, const std::string& strTooltip = {});
    bool IsUpdateButtonShown() const { return m_bUpdateButtonShown; }

    // A command that cannot run in this installation: its elements are
    // built with this text as their tooltip (set before the ribbon is built).
    void SetUnavailableText(int nId, std::string strText) { m_mapUnavailable[nId] = std::move(strText); }
    // A new text and image for the buttons of a command (the image from the
    // icon set; none keeps the image).
    void SetButtonLabel(int nId, const wxString& strLabel, const char* pszIcon = nullptr);
    // The last text SetButtonLabel gave the command's buttons (empty: none).
    wxString GetButtonLabel(int nId) const;

    // Shows the zoom slider on the flat map and the range slider on the
    // azimuthal one, in the Home/"Projection" panel.
    void RebuildProjectionPanel();
    // Re-positions the option sliders after a layout change.
    void RefreshRibbonSliders();

    // Starts the workers, their first requests and the timers (once).
    void StartBackground();
    void StartSpaceWeather();
    // Starts or restarts the aurora cycle: a request now and the aurora
    // timer set again.
    void RequestAurora();
    void CheckForUpdate();
    void LoadSatelliteData(int nMode);
    void OnRestartGraphics();

    bool IsOnline() const { return m_bOnline; }
    bool IsFullScreen() const { return m_fullscreen.bEnabled; }
    // The frame's own keys, wherever the focus is: Ctrl+L, Ctrl+T, and
    // Escape in full screen, from the key hook or from the frame's window
    // when no shown control has the focus; true when the key was one of them
    // (its command is posted).
    bool OnFrameKey(int nKey, bool bControl);
    bool IsRotatorConnected() const { return m_bRotatorConnected; }
    int GetRotatorHeading() const { return m_nHeading; }
    int GetBeamWidth() const { return m_n3dB; }
    // The rotator (shell/RotatorCommands.cpp): turns the antenna to a bearing
    // in degrees (the map window, the locator tool); nothing while the
    // rotator is not connected.
    void RotateToBearing(double dBearing);
    // Attaches the rotator commands and messages (AttachRotatorCommands).
    void AttachRotator();
    // One "Preset" panel per five shown presets after the "Other" panel.
    void RebuildPresetPanels();
    // Lays the whole ribbon out again (and the frame): at once, or once when
    // the outermost batch ends. Building the frame and the start-up's ribbon
    // extras run as batches; each of their steps would lay it out anew.
    void RealizeRibbon();
    void BeginRibbonBatch() { ++m_nRibbonBatch; }
    void EndRibbonBatch();
    bool IsTimerRunning(int nId) const;
    // The layout's save: a failed save keeps the "*", is retried and told.
    CLayoutSaveGuard& GetLayoutSave() { return m_layoutSave; }
    // The settings store's saves (its own thread writes the file): told and
    // asked about the same way.
    CSaveGuard& GetSettingsSave() { return m_settingsSave; }
    // Runs a frame timer's expiry now, as if it had fired.
    void FireTimer(int nId);
    int GetTimerPeriod(int nId) const;
    // (Re)starts a frame timer with a new period.
    void RestartTimer(int nId, int nPeriodMs) { StartTimer(nId, nPeriodMs); }
    void StopTimer(int nId) { KillTimer(nId); }

    // Caption without the unsaved-changes mark.
    static wxString GetBaseTitle();

    // The workers, by value.
    CBackgroundThreadComms m_threadComms;
    CBackgroundThreadDXSpots m_threadDXSpots;
    CBackgroundThreadMain m_threadMain;

    bool m_bAuroraRequested = false;
    bool m_bSpaceWeatherStarted = false;
    bool m_bRotatorConnected = false;
    bool m_bRotatorTrace = false;
    int m_nHeading = -1;
    int m_n3dB = 30;
    int m_nSerialPorts = 0;
    bool m_bLongPath = false;
    int m_nFastPolls = 0;
    std::int64_t m_nLastHeading10 = -1;
    struct {
        bool bEnabled = false;
        bool bWasMaximised = false; // when full screen began
        wxRect rcNormal;            // the frame's rectangle then
    } m_fullscreen;

    // The space-weather values the panel and the ticker show, and the copy
    // of the last aurora forecast (UI thread; shell/SpaceWeatherCommands.cpp).
    CSpaceWeather m_spaceWeather;
    CAuroraCopy m_aurora;
    bool m_bDailyTimerSlow = false;

private:
    void BuildRibbon();
    // The panels of a tab, from its rows [nFirst, nEnd) of the ribbon table.
    void BuildPage(wxRibbonPage* pPage, size_t nFirst, size_t nEnd);
    void BuildPagesOf(int nId);
    void BuildPanel(wxRibbonPanel* pPanel, size_t& nRow, std::span<const SRibbonRow> rows);
    void AddMenuRows(wxMenu& menu, size_t nRow, std::span<const SRibbonRow> rows);
    // The rotator's boxes: their items and selections, and the stored
    // connection taken up again.
    void SetUpCombos();
    void FillCombo(wxComboBox* pCombo, int nId) const;
    void AddElement(int nId, SElement element);
    wxString GetElementTooltip(const SRibbonRow& row) const;
    wxBitmap LoadIcon(const char* pszIcon, int nSize) const;
    wxBitmap ReadIcon(const std::string& strIcon, int nSize) const;
    // The icon file's picture; not Ok when there is none.
    static wxImage ReadIconImage(const std::string& strIcon, int nSize);

    void OnCreateSteps();
    void OnClose(wxCloseEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnMenuCommand(wxCommandEvent& event);
    void OnUpdateUI(wxUpdateUIEvent& event);
    // True for the ids the frame updates: its commands, its ribbon's
    // elements and the ribbon's menu items.
    bool IsOwnCommand(int nId) const;
    void ApplyCommandState(int nId, wxUpdateUIEvent& event) const;
    void OnRibbonButton(wxRibbonButtonBarEvent& event);
    void OnRibbonDropDown(wxRibbonButtonBarEvent& event);
    void OnPosted(wxThreadEvent& event);
    void Dispatch(CPostedMessage& msg);

    void OnMsgOptions();
    void OnMsgLogfile(const CPostedMessage& msg);
    void OnMsgMessageBox(const CPostedMessage& msg);
    void OnRotatorConnect();
    void OnMsgPortStatus(const CPostedMessage& msg);
    void OnMsgHeading10(const CPostedMessage& msg);
    void SetPathButtonText();
    void RedrawMap();

    void StartTimer(int nId, int nPeriodMs, bool bOneShot = false);
    void KillTimer(int nId);
    void AttachOwnCommands();
    void StopTakingMessages();

    CMyMFCRibbonBar* m_pRibbon = nullptr;
    wxToolBar* m_pQuickAccess = nullptr;
    CTerravaneView* m_pView = nullptr;
    bool m_bOnline = false;
    CLayoutSaveGuard m_layoutSave{this};
    CSaveGuard m_settingsSave{this, "settings"};
    bool m_bUpdateButtonShown = false;
    int m_nRibbonBatch = 0;
    bool m_bRibbonRealizePending = false;
    CMyMFCRibbonSlider* m_pZoomSlider = nullptr;
    CMyMFCRibbonSlider* m_pRangeSlider = nullptr;

    CCommandTable m_commands;
    std::unique_ptr<SViewCommandRouting> m_pViewCommands; // the view's command table
    std::multimap<int, SElement> m_mapElements;
    // The tabs holding each command's elements.
    std::multimap<int, CMyRibbonPage*> m_mapIdPages;
    std::map<int, SComboFill> m_mapComboFills;
    // The icons read so far, by name and size (buttons share them).
    mutable std::map<std::pair<std::string, int>, wxBitmap> m_mapIcons;
    mutable std::future<CIconImages> m_iconsAhead;
    mutable CIconImages m_mapIconsAhead;
    std::map<int, std::function<void(wxMenu&)>> m_mapMenuExtras;
    std::map<int, std::string> m_mapUnavailable;
    std::map<int, wxString> m_mapButtonLabels;
    std::map<unsigned, std::function<void(CPostedMessage&)>> m_mapHandlers;
    std::map<int, std::unique_ptr<wxTimer>> m_mapTimers;
    std::map<int, int> m_mapMenuIds; // command id -> menu id
    std::map<int, int> m_mapMenuToCommand;

    std::mutex m_csPost;
    bool m_bTakingMessages = true;
    std::atomic<bool> m_bShuttingDown{false};
};
