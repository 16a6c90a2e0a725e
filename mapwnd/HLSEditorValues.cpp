/*
 * Converts between a colour value and the editor's whole-number slider positions through one
 * CHLSColour per call, and builds the editor's texts from whole numbers only.
 */
#include "mapwnd/HLSEditorValues.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "mapwnd/HLSColour.h"

SHLSPositions HLSPositionsFromColour(std::uint32_t nColorRef)
{
    CHLSColour colour(nColorRef);
    SHLSPositions pos;
    // Rounded, then clamped, because CHLSColour can report 360 rather than 0 for a colour whose
    // largest channel is red.
    pos.nHue = std::clamp(static_cast<int>(std::lround(colour.GetHue())), 0, 360);
    // Truncated, not rounded: a lightness of 0.2499 gives 249.
    pos.nLightness = std::clamp(static_cast<int>(colour.GetLightness() * 1000.f), 0, 1000);
    pos.nSaturation = std::clamp(static_cast<int>(colour.GetSaturation() * 1000.f), 0, 1000);
    return pos;
}

std::uint32_t ColourFromHLSPositions(const SHLSPositions& pos)
{
    CHLSColour colour(static_cast<float>(pos.nHue), static_cast<float>(pos.nLightness) / 1000.f,
                      static_cast<float>(pos.nSaturation) / 1000.f);
    return colour.GetColorRef();
}

std::string HLSHueText(int nHue)
{
    return std::to_string(nHue) + "\xC2\xB0";
}

std::string HLSPercentText(int nTenths)
{
    // Whole tenths, so no locale decimal point is involved.
    const int nAbs = std::abs(nTenths);
    // The sign is written on its own because -5 / 10 is 0 in C++; -5 gives "-0.5%".
    return (nTenths < 0 ? "-" : "") + std::to_string(nAbs / 10) + "." + std::to_string(nAbs % 10) + "%";
}

std::string HLSRGBText(std::uint32_t nColorRef)
{
    char sz[32];
    // Red sits in the low byte, so 0x007F0000 prints "0, 0, 127".
    std::snprintf(sz, sizeof sz, "%u, %u, %u", nColorRef & 0xFF, (nColorRef >> 8) & 0xFF, (nColorRef >> 16) & 0xFF);
    return sz;
}
