#pragma once
// The options of the live map as the benchmarks, the one-frame renderer and
// the window tests show it: night shading with the city lights (or the
// shadow), the greylines, the map centred on the Sun.
#include "core/Options.h"

inline void SetLiveMapOptions(COptions& options, bool bNightLights)
{
    options.SetDefaults(true);
    options.m_nLayout = 1;
    options.m_standard.bGreyline = true;
    options.m_standard.bGreylines = true;
    options.m_standard.bNightLights = bNightLights;
    options.m_standard.centreLong = ECentreMode::SubSolar;
}
