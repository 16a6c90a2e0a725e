#pragma once
// The view's ribbon commands as one table. Most commands change one member of
// the current layout's options, run the option-change protocol and raise one
// of the map window's request flags; their update rules enable and tick the
// ribbon elements from the same members. One dispatcher and one update
// handler serve every row.
//
// The table names every option through an accessor (OPTION(m_standard.bClock)),
// so a wrong member name does not compile. The dispatcher refuses a command
// whose enable rule is false, so a posted command, a context-menu item or a
// stale ribbon element can never change what its update rule has disabled.
//
// Headless: the view, the map window and the frame are reached through
// IViewCommandHost, which the GUI implements and tests replace.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/MapCentre.h"

class COptions;
struct SOptionRange;

// The request raised on the map window after a command.
enum class EMapFlag {
    None,
    Recalc, // rebuild the whole background; invalidate
    Redraw, // the light redraw pass; invalidate; update the display time
    Reload, // reload the day map and rebuild the background; invalidate
};

// Whether a command can run at all in this installation.
class IViewCommandAvailability {
public:
    virtual ~IViewCommandAvailability() = default;
    // A command served by another part of the program (a dialog, the aurora
    // export, the prefix-database download) has its handler.
    virtual bool HasHandler(int nId) const = 0;
    // The day-map file is in the program folder.
    virtual bool IsMapFileInstalled(const std::string& strFile) const = 0;
};

// What the commands reach besides the options.
class IViewCommandHost : public IViewCommandAvailability {
public:
    // The options of the current layout.
    virtual COptions& GetOptions() const = 0;
    // Raises the flag on the map window (with its invalidation).
    virtual void RaiseMapFlag(EMapFlag eFlag) = 0;
    // The position of the ribbon slider with this command id.
    virtual int GetSliderPos(int nId) const = 0;

    // The view's re-layout of the strip, the tiles and the map.
    virtual void LayoutChildren() = 0;
    // The scrolling text was switched: start the space-weather cycle when it
    // is not running, then show or hide the strip.
    virtual void UpdateScrollingText() = 0;
    // The scroller's speed: step (nSpeed + 1) x 0.1 pixel per tick, restarted.
    virtual void SetScrollSpeed(int nSpeed) = 0;
    // The aurora download cycle: running, and (re)starting it (the request is
    // queued and the aurora timer set to 900 s).
    virtual bool IsAuroraRequested() const = 0;
    virtual void RequestAurora() = 0;
    // The frame holds a valid aurora grid (the export needs one).
    virtual bool IsAuroraValid() const = 0;

    // Opens a web page; with bErrorBox a failure is shown.
    virtual void OpenLink(const std::string& strUrl, bool bErrorBox) = 0;
    // Shows an error message box.
    virtual void ShowError(const std::string& strText, const std::string& strCaption) = 0;

    // The custom-file dialog: false on Cancel, else the chosen path.
    virtual bool ChooseMapFile(const std::string& strInitial, std::string& strPath) = 0;

    // Runs a command served by another part of the program.
    virtual void RunHandler(int nId) = 0;
};

// The kinds of handler.
enum class EViewAction {
    Toggle,  // m = !m (after clearing the paired member, if any)
    Set,     // m = value
    Slider,  // m = the value at the slider position, by the option's range
    Centre,  // the command's centre (CentreForCommand), horizontal pan and drag offsets 0
    DayMap,  // built-in map = value, custom map off
    Menu,    // a drop-down button: nothing to do
    Link,    // opens a web page
    Handler, // served through IViewCommandHost::RunHandler
    Special, // a handler of its own (centre on home, aurora refresh, map file)
};

// What runs after the protocol, before the flag is raised.
enum class EViewAfter {
    None,
    Layout,        // the view's re-layout
    AuroraCycle,   // starts the aurora cycle when it is not running
    ScrollingText, // space-weather start, strip shown or hidden, re-layout
    ScrollSpeed,   // the scroller's new speed
};

// An option member, reached through a function so that the member's name is
// checked by the compiler.
struct COptionRef {
    bool& (*pfnBool)(COptions&) = nullptr;
    int& (*pfnInt)(COptions&) = nullptr;

    constexpr COptionRef() = default;
    constexpr COptionRef(bool& (*pfn)(COptions&)) : pfnBool(pfn) {}
    constexpr COptionRef(int& (*pfn)(COptions&)) : pfnInt(pfn) {}
    explicit operator bool() const { return pfnBool || pfnInt; }
};

// What an update rule sees.
struct SViewRuleContext {
    const COptions& o;
    const IViewCommandHost& host;
    bool Flat() const; // the equirectangular map is shown
};
using ViewRule = bool (*)(const SViewRuleContext&);

struct SViewCommand {
    int nId = 0;
    const char* pszName = "";
    EViewAction eAction = EViewAction::Menu;
    COptionRef option;            // the member changed
    int nValue = 0;               // Set, DayMap
    COptionRef clear;             // Toggle: cleared first (the exclusive pairs)
    const char* pszKey = nullptr; // Slider: the option's key, whose row holds the range
    EMapFlag eFlag = EMapFlag::None;
    EViewAfter eAfter = EViewAfter::None;
    ViewRule pfnEnable = nullptr;  // nullptr: always enabled
    ViewRule pfnCheck = nullptr;   // nullptr: never ticked
    const char* pszUrl = nullptr;  // Link
    const char* pszFile = nullptr; // DayMap: the program-folder file (nullptr: embedded)
};

// The view's commands, one row per id.
std::span<const SViewCommand> GetViewCommandTable();
const SViewCommand* FindViewCommand(int nId);

// The centre a ribbon command chooses: the five centre commands and the
// centre-longitude items (their ids carry the longitude); nullopt for any
// other id. The one mapping from command ids to centres.
std::optional<CMapCentre> CentreForCommand(int nId);

// A slider command's range (its option's, nullptr for any other id), and the
// slider position that shows the option's current value.
const SOptionRange* GetSliderRange(int nId);
std::optional<int> GetSliderPosFromOptions(int nId, COptions& o);

// The text shown on a disabled element whose command is not available in
// this version (a dialog or tool that other parts have not supplied).
extern const char* const g_pszNotAvailable;

// Why an enable rule over the options does not hold, for the tooltip of the
// disabled elements: the text of each of the fewest settings (a layer shown,
// the projection; one line each) that, changed, would make it hold. Found by
// trying them on a copy of the options, so it always agrees with the rule.
// Empty when the rule holds or when no such settings make it hold.
std::string WhyOptionsRuleFails(const std::function<bool(const COptions&)>& fnRule, const COptions& o);

// The dispatcher and the update handler over the table.
class CViewCommands {
public:
    explicit CViewCommands(IViewCommandHost& host) : m_host(host) {}

    bool Handles(int nId) const { return FindViewCommand(nId) != nullptr; }
    // The update rule: enabled (false for an id that is not the view's).
    bool IsEnabled(int nId) const;
    // The tick: nullopt for an element that is never ticked.
    std::optional<bool> GetCheck(int nId) const;
    // Why an element is disabled when that is not an option's doing (a
    // missing dialog or map file); empty otherwise.
    std::string GetUnavailableText(int nId) const { return GetUnavailableText(nId, m_host); }
    static std::string GetUnavailableText(int nId, const IViewCommandAvailability& availability);
    // Why the update rule disables a command now (WhyOptionsRuleFails);
    // empty while it is enabled or when no reason is known.
    std::string GetWhyDisabled(int nId) const;

    // Runs the command; false (and nothing changed) when it is disabled or
    // not the view's.
    bool Execute(int nId);

    // Every id of the table, in table order.
    static std::vector<int> GetIds();

private:
    static bool IsAvailable(const SViewCommand& cmd, const IViewCommandAvailability& availability);
    void RunSpecial(const SViewCommand& cmd);
    void RunAfter(EViewAfter eAfter);

    IViewCommandHost& m_host;
};
