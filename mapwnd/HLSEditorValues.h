#pragma once
// The colour editor's three sliders and texts as values: hue 0..360 degrees,
// lightness and saturation 0..1000 (tenths of a percent), converted to and
// from a colour value (0x00BBGGRR) through CHLSColour. Pure; any thread.
#include <cstdint>
#include <string>

struct SHLSPositions {
    int nHue = 0;        // 0..360
    int nLightness = 0;  // 0..1000
    int nSaturation = 0; // 0..1000

    bool operator==(const SHLSPositions&) const = default;
};

// The slider positions of a colour: the hue rounded to the nearest degree,
// lightness and saturation times 1000 cut to whole numbers.
SHLSPositions HLSPositionsFromColour(std::uint32_t nColorRef);
// The colour of three slider positions (bytes cut to whole numbers).
std::uint32_t ColourFromHLSPositions(const SHLSPositions& pos);

// "240°", "25.0%", "0, 0, 127".
std::string HLSHueText(int nHue);
std::string HLSPercentText(int nTenths);
std::string HLSRGBText(std::uint32_t nColorRef);
