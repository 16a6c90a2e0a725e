#pragma once
// The frame's commands, one attach function per area of the program, each in
// the area's own file. The frame runs them all (AttachAreaCommands) as it is
// created, before it builds its ribbon, so an area may also register the view
// commands it serves (RegisterViewCommandHandler) here. An action reaches the
// view, the map window and the workers through the frame when it runs; the
// attach function itself only attaches.
class CMainFrame;

// Runs every attach function below, in this order.
void AttachAreaCommands(CMainFrame& frame);

// shell/FullScreenCommands.cpp: full screen (32786, Ctrl+L, Escape).
void AttachFullScreenCommands(CMainFrame& frame);
// shell/FrameCommands.cpp: screenshots, keep-awake, sleep and resume, styles,
// centre longitudes, the log file, the update notice and the other frame
// commands.
void AttachFrameCommands(CMainFrame& frame);
// shell/SpaceWeatherCommands.cpp: space weather, aurora, satellite elements,
// the country database and the update check (the Background worker).
void AttachSpaceWeatherCommands(CMainFrame& frame);
// shell/MoonCommands.cpp: the Moon panel and footprint, the logo, the
// locator dialog.
void AttachMoonCommands(CMainFrame& frame);
// shell/DXSpotsCommands.cpp: DX spots (the DX Spots worker and its ribbon).
void AttachDXSpotsCommands(CMainFrame& frame);
// shell/RotatorCommands.cpp: the antenna rotator (the Rotator worker).
void AttachRotatorCommands(CMainFrame& frame);
// shell/TrackingCommands.cpp: the tracking-text server and the SNTP client.
void AttachTrackingCommands(CMainFrame& frame);
// shell/SatelliteCommands.cpp: satellites, the chooser and other-satellites
// dialogs.
void AttachSatelliteCommands(CMainFrame& frame);
// shell/StationCommands.cpp: stations, time zones and the time offset.
void AttachStationCommands(CMainFrame& frame);
// shell/AppearanceCommands.cpp: appearance, colours, clock font, layouts and
// logo, the sunrise and sunset table.
void AttachAppearanceCommands(CMainFrame& frame);
