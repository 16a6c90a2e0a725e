#pragma once
// The whole ribbon of the main frame as one table: every tab, panel, button,
// drop-down item, check box, slider and combo box with its command id, label,
// tooltip and image. The frame builds the ribbon from it row by row, and the
// command routing attaches behaviour to the same ids.
//
// Rows form a tree by depth: 0 a tab (or a quick-access / tab-row button),
// 1 a panel, 2 an element of the panel, 3 an item of the element's drop-down
// menu, 4 an item of a sub-menu at depth 3.
#include <cstddef>
#include <span>

enum class ERibbonKind {
    Category,    // a tab
    QuickAccess, // a button of the quick-access toolbar (depth 0)
    TabRow,      // a button at the right of the tab row (depth 0)
    Panel,
    Button,      // large button
    SmallButton, // small button
    Hybrid,      // large button with its own command and a drop-down menu
    DropDown,    // large button that only opens its drop-down menu
    SmallDropDown,
    Link, // a small button that opens a web page
    CheckBox,
    Slider,      // label text in front; the range is its option's (GetSliderRange)
    Combo,       // label text in front; items are filled at run time
    Label,       // a line of text
    MenuHeading, // a heading inside a drop-down menu
    MenuItem,
    SubMenu,  // an item of a drop-down menu that opens its own menu
    MenuCopy, // the menu of element nId again; a label replaces its first item's
};

struct SRibbonRow {
    int nDepth;
    ERibbonKind eKind;
    int nId;              // command id; 0 for tabs, panels, headings and labels
    const char* pszLabel; // UTF-8; "\xC2\xA0" is a no-break space
    const char* pszTooltip;
    const char* pszIcon; // icon of the installed icon set ("actions/view-refresh"), or ""
};

// The table, in the order the user sees it.
std::span<const SRibbonRow> GetRibbonTable();

// Command ids with a name in the program.
enum ERibbonCommand : int {
    ID_STANDARD = 32771,
    ID_GREAT_CIRCLE = 32772,
    ID_SCREENSHOT = 32774,
    ID_FULLSCREEN = 32786,
    ID_STATION_LIST = 32793,
    ID_SLIDER_GC = 32871,
    ID_SLIDER_ZOOM = 32872,
    ID_SLIDER_GREYLINE = 32818,
    ID_CONNECT = 32887,
    ID_CENTRE_SELECT = 435,
    ID_LAYOUT_DEFAULT = 347,
    ID_LAYOUT_1 = 348,
    ID_LAYOUT_5 = 352,
    ID_UPDATE_NOW = 396,
    ID_ROTATOR_FLIP_PATH = 406,
    ID_TEXT_SCROLL = 416,
    ID_RESTART_GRAPHICS = 402,
    ID_LOGFILE = 356,
    ID_RIBBON_MINIMIZE = 380,
    ID_APP_ABOUT = 57664,
    ID_PROGRAM_CLOSE = 420,
    ID_COMBO_PORT = 32883,
    ID_COMBO_SPEED = 32884,
    ID_COMBO_PROTOCOL = 32886,
    ID_COMBO_BEAMWIDTH = 32893,
    ID_SLIDER_AURORA = 429,
    ID_SLIDER_CLOCK = 32870,
    ID_SLIDER_GRID_SHADE = 365,
    ID_SLIDER_PREFIX = 32820,
    ID_SLIDER_SPACE_WX = 354,
    ID_SLIDER_SCROLL_SPEED = 417,
    ID_SLIDER_SUNRISE = 376,
    ID_SLIDER_MOON = 390,
    ID_DXSPOTS_MAX_AGE = 440,
    ID_DXSPOTS_MAX_SPOTS = 439,
    ID_CENTRE_LONGITUDE_FIRST = 9627, // -180 degrees
    ID_CENTRE_LONGITUDE_LAST = 9987,  // +180 degrees
    ID_MONITOR_FIRST = 22100,
};

// The command id of the centre-longitude item for n degrees (-180..180).
constexpr int CentreLongitudeId(int nDeg)
{
    return nDeg + 9807;
}
