#pragma once
// The DX Spots ribbon: the limit menus of "Max. Spots" and "Max. Age", and
// the run-time "Definitions" panels with one menu per band that offers the
// favourite definitions (from "DXSpot Definitions.xml", else the generated
// defaults) and an "Add..." item. Choosing a favourite connects the DX-spot
// feed with its topic, or switches the subscription while connected.
#include <string>
#include <vector>

class CMainFrame;

// Fills the menus of the buttons 439 and 440 (once, at start-up).
void BuildDXSpotLimitMenus(CMainFrame& frame);
// Reloads the favourites and rebuilds the panels after "Show" when the list
// changed. Start-up, after the manager and after "Add...".
void BuildDXSpotRibbon(CMainFrame& frame);

// The label texts of the limit buttons ("Max.\u00a0100", "1\u00a0hour").
std::string DXSpotMaxSpotsText(int nMaxSpots);
std::string DXSpotMaxAgeText(int nSeconds, bool bNoBreakSpace);
