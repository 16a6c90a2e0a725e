#pragma once
// What the flat map is centred on: a fixed longitude, or a point that moves
// with time (the Sun, the shadow, the Moon, the tracked satellite) or that the
// user chose (longitude 0, the point m_centre).
//
// In memory this is a mode plus a longitude. The layout file keeps both in
// one number ("m_standard.nCentreLong": the longitude, or 9994..9999 for a
// mode); only the layout file's reader and writer know those numbers.
enum class ECentreMode { Longitude, Satellite, Moon, Zero, Point, AntiSolar, SubSolar };

struct CMapCentre {
    ECentreMode eMode = ECentreMode::SubSolar;
    int nLonDeg = 0; // -180..180; mode Longitude only, 0 otherwise

    constexpr CMapCentre() = default;
    constexpr CMapCentre(ECentreMode e) : eMode(e) {}
    static constexpr CMapCentre Longitude(int nLonDeg)
    {
        CMapCentre c(ECentreMode::Longitude);
        c.nLonDeg = nLonDeg;
        return c;
    }

    constexpr bool Is(ECentreMode e) const { return eMode == e; }
    // A fixed longitude of 0 (the picture needs no shift).
    constexpr bool IsLongitude0() const { return eMode == ECentreMode::Longitude && nLonDeg == 0; }
    // The centre follows the clock (Moon, satellite, shadow, Sun).
    constexpr bool IsMoving() const
    {
        return eMode == ECentreMode::Moon || eMode == ECentreMode::Satellite || eMode == ECentreMode::AntiSolar ||
               eMode == ECentreMode::SubSolar;
    }
    constexpr bool operator==(const CMapCentre&) const = default;
};
