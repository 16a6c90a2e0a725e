/*
 * Attaches the commands of every area to the frame by calling each area's attach function in turn,
 * appearance last.
 */
#include "shell/AreaCommands.h"

void AttachAreaCommands(CMainFrame& frame)
{
    AttachFullScreenCommands(frame);
    AttachFrameCommands(frame);
    AttachSpaceWeatherCommands(frame);
    AttachMoonCommands(frame);
    AttachDXSpotsCommands(frame);
    AttachRotatorCommands(frame);
    AttachTrackingCommands(frame);
    AttachSatelliteCommands(frame);
    AttachStationCommands(frame);
    AttachAppearanceCommands(frame);
}
