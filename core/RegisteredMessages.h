#pragma once
// Registered window messages: every message that the program's own windows and
// workers exchange has a name ("CMainFrame::nMsgOptions") and an identifier
// that is stable for the life of the process. The identifiers are registered
// by the static initialisers, before any worker starts, and only read after.
#include <string>
#include <string_view>
#include <vector>

// Returns the identifier of the named message, registering it on first use.
// The same name always gives the same identifier (0xC000 and up); thread-safe.
unsigned RegisterWindowMessage(std::string_view strName);

// The name an identifier was registered with; empty for an unknown identifier.
std::string GetRegisteredMessageName(unsigned nMsg);

// Every registered name, in the order of registration.
std::vector<std::string> GetRegisteredMessageNames();

// The identifiers, one process-wide variable per message, named after the
// class that owns the message.
namespace tvmsg {
namespace CMainFrame {
extern const unsigned nMsgHLS;      // colour editor -> its owner dialog; lParam colour
extern const unsigned nMsgAurora;   // Background worker (sent) -> frame; aurora block
extern const unsigned nMsgDGD;      // Background worker -> frame
extern const unsigned nMsgDSD;      // Background worker -> frame
extern const unsigned nMsgDST;      // Background worker -> frame
extern const unsigned nMsgWWV;      // Background worker -> frame
extern const unsigned nMsgOptions;  // option change -> frame (deferred save)
extern const unsigned nMsgStations; // dialogs, layout switch -> view; lParam 1 refills
} // namespace CMainFrame
namespace CSunriseSunsetDlg {
extern const unsigned nMsgRefresh; // the sunrise/sunset dialog to itself
}
namespace Terravane {
extern const unsigned nMsgCenter;     // registered only; nothing sends it
extern const unsigned nMsgHeading10;  // Rotator worker -> frame; lParam heading x 10
extern const unsigned nMsgPortStatus; // Rotator worker -> frame; lParam 1 open, 0 closed
extern const unsigned nMsgRedraw;     // frame -> map window; lParam != 0 recalculates
extern const unsigned nMsgLogfile;    // every worker -> frame; thread name and text
extern const unsigned nMsgUpdate;     // Background worker -> frame; update text
extern const unsigned nMsgMessageBox; // Rotator worker -> frame; CMessageBoxRequest
extern const unsigned nMsgNoradID;    // satellite chooser -> view; lParam catalogue number
} // namespace Terravane
namespace TerravaneApp {
extern const unsigned nMsgRefresh;    // stations layout dialog -> view
extern const unsigned nMsgResize;     // text scroller -> view
extern const unsigned nMsgTimeOffset; // time-offset dialog -> view; lParam 64-bit time, 0 ends
} // namespace TerravaneApp
} // namespace tvmsg
