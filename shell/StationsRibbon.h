#pragma once
// The Stations ribbon: after the "Show" and "Home" panels, the station
// buttons (or letter menus) of the view's sorted copy of the station list,
// and the centring command of each station button.
class CMainFrame;
class CStationList;

// Rebuilds the station panels of the "Stations" tab from the sorted list.
void BuildStationsRibbonPanels(CMainFrame& frame, const CStationList& sorted);
// Attaches the station buttons (10000..19999) and the letter menu buttons
// (20000..20999) to the frame's commands.
void AttachStationsRibbonCommands(CMainFrame& frame);
