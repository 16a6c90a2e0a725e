#pragma once
// Maidenhead locators and the great-circle bearing and distance between two
// points. Pure functions without locale or allocation in the hot paths: the
// DX-spot parser calls them from parallel workers.
//
// A locator is 4, 6 or 8 characters: field (A..R), square (0..9), subsquare
// (A..X), extended square (0..9). Case does not matter on input; the slashed
// zero U+00D8 / U+00F8 that some logging programs write counts as '0' in the
// digit places. Text comes as UTF-8 or as wide characters.
#include <string>
#include <string_view>

#include "core/GeoMath.h"

// Centre of the square the locator names (degrees, north and east positive);
// both 0 for any length other than 4, 6 or 8. The characters are not checked:
// call IsValidLocator first.
void LocatorToLatLon(std::string_view strLocatorUtf8, double* pdLatDeg, double* pdLonDeg);
void LocatorToLatLon(std::wstring_view strLocator, double* pdLatDeg, double* pdLonDeg);

bool IsValidLocator(std::string_view strLocatorUtf8);
bool IsValidLocator(std::wstring_view strLocator);

// The 6-character locator of a position ("JJ00aa": upper-case field, digits,
// lower-case subsquare). Latitude +90 and longitude +180 stay in the last
// field (R); longitudes outside -180..180 are wrapped. A NaN gives an empty
// text and false.
bool LatLonToLocator(double dLatDeg, double dLonDeg, std::string& strLocator);
std::string LatLonToLocator(double dLatDeg, double dLonDeg);

// Initial bearing from one place to another (degrees, 0 to below 360,
// clockwise from true north) and the distance (km, spherical Earth of
// geo::kEarthRadiusKm).
inline geo::CBearingDistance GreatCircle(geo::CGeoPoint from, geo::CGeoPoint to)
{
    return geo::BearingAndDistance(from, to, geo::kEarthRadiusKm);
}
