#pragma once
// The view's child windows are made here, and only here: to put the real map
// window, station tile or text strip in place, change the matching function.
#include "core/gui/ChildWindows.h"

class wxWindow;

// Each returns a new child window of pParent (owned by pParent as a window);
// the map window is visible, the others are created hidden and 1 x 1.
IMapWindow* CreateMapWindow(wxWindow* pParent);
IStationTile* CreateStationTile(wxWindow* pParent);
ITextScroller* CreateTextScroller(wxWindow* pParent);
