/*
 * Lists the shipped data and picture sources, with what each supplies and its licence terms, in
 * the order the table gives them.
 */
#include "core/Credits.h"

std::span<const SCredit> GetShippedCredits()
{
    // The table has static storage, so the span returned below refers to it for the whole run of
    // the program and no copy is made.
    static constexpr SCredit credits[] = {
        {"Day and night maps", "NASA Blue Marble and Earth at Night (NASA GSFC, NOAA NGDC)", "public domain"},
        {"Country borders, states and provinces", "Made with Natural Earth (naturalearthdata.com)",
         "public domain; world-atlas by Michael Bostock, ISC"},
        {"World cities", "GeoNames (geonames.org)", "CC BY 4.0"},
        {"Time-zone outlines", "timezone-boundary-builder, from OpenStreetMap data (c) OpenStreetMap contributors",
         "ODbL 1.0"},
        {"CQ and ITU zone outlines", "hamradio-zones-geojson, (c) 2024 HB9HIL", "MIT"},
        {"Call-sign prefixes", "cty.dat by Jim Reisert AD1C (country-files.com)", "MIT"},
        {"DXCC entities", "TrustedQSL, (c) American Radio Relay League", "ARRL licence (BSD-style)"},
        {"Moon ephemeris", "JPL DE405, E. M. Standish, Jet Propulsion Laboratory", "public domain"},
        {"Clock digits", "DSEG fonts by keshikan", "SIL Open Font License 1.1 (OFL)"},
        {"Icons", "The Tango Desktop Project", "public domain"},
    };
    return credits;
}
