#pragma once
// The layers that other parts of the program draw on the map, installed into
// every new map window by the window itself at creation. Each installer fills
// its slot of the window (SetBackgroundLayer, SetRedrawLayer, SetFrameLayer,
// SetAzimuthalMap); a layer reaches its data through the window (its options,
// its host, the shapes handed to it) when it draws, not when it is installed.
class CTerravaneWnd;

using MapLayerInstaller = void (*)(CTerravaneWnd& wnd);

// Runs every installer of the list in mapwnd/gui/MapLayers.cpp, in order.
void InstallMapLayers(CTerravaneWnd& wnd);
