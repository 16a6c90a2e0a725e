#pragma once
// The frame's side of the Background worker's downloads: the handlers of the
// space-weather and aurora messages, the commands of the Space Weather,
// Aurora and Satellite categories, the request details the frame composes.
#include <functional>
#include <string>

class COptions;
class CMainFrame;
class wxRichMessageDialog;
struct CPostedMessage;

// The satellite data set the options choose: "Amateur", "AMSAT", "Weather",
// else "Active".
std::string ChooseSatelliteDataSet(const COptions& options);

// The status-file address of the update check ("UpdateStatusURL") with its
// query: the Base64 text of the UTF-16LE bytes, terminating zero included, of
// "<user>@<computer> <bits>-Bit". Empty when no address is set.
std::string MakeUpdateCheckUrl();
std::string MakeUpdateCheckQuery(const std::string& strUser, const std::string& strComputer, int nBits);

// The frame's handlers (UI thread). A space-weather message carries a copy of
// the downloaded lines; one without (a re-parse after a change of the A/K
// source) parses the lines kept in the options.
void OnMsgDGD(CMainFrame& frame, CPostedMessage& msg);
void OnMsgDSD(CMainFrame& frame, CPostedMessage& msg);
void OnMsgDST(CMainFrame& frame, CPostedMessage& msg);
void OnMsgWWV(CMainFrame& frame, CPostedMessage& msg);
void OnMsgAurora(CMainFrame& frame, CPostedMessage& msg);

// The prefix-database command asks "Open" or "Save as default" (with the
// "Open: <folder>" box) and reports the download's outcome in a message box.
// Tests replace these to answer for the user; empty: the dialog is shown
// modally and the message box too.
extern std::function<int(wxRichMessageDialog& dlg)> g_fnPrefixDatabaseChoice;
extern std::function<void(const std::string& strText, long nStyle)> g_fnPrefixDatabaseMessage;
