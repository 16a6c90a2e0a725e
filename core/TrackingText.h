#pragma once
// The tracking texts published to radio and rotator programs, in the two
// interfaces the tracking server offers: 1 "Nova for Windows" (service
// "NFW32") and 2 "Orbitron" (service "Orbitron"). Numbers always use "." as
// the decimal separator, whatever the locale. A text is at most 255 bytes.
//
// The map's satellite layer and its Moon panel build the text for the
// tracked object while they draw and hand it to PostTrackingData (the
// application's), through one CTrackingTextMemory so that a text goes out
// only when the second, the interface or the text changes.
#include <cstdint>
#include <string>

enum : int { DDE_FORMAT_NONE = 0, DDE_FORMAT_NOVA = 1, DDE_FORMAT_ORBITRON = 2 };

constexpr std::size_t kMaxTrackingText = 255;

// The published name: every blank becomes "-" ("MOON" for the Moon).
std::string TrackingName(const std::string& strName);

// "%s AZ:%.1f EL:%+.1f RR:%.10f AH:%s": an elevation below 0 is sent as 0,
// and AH is "Y" when the elevation is 0 or more, else "N". The range rate is
// in km/s.
std::string FormatNovaText(const std::string& strName, double dAzimuthDeg, double dElevationDeg,
                           double dRangeRateKmS);
// "SN%s AZ%.1f EL%.1f DN%u UP%u" with 100000000 for both frequencies; an
// elevation below 0 is sent as 0.
std::string FormatOrbitronText(const std::string& strName, double dAzimuthDeg, double dElevationDeg);
// The text of interface nFormat (1 or 2); empty for any other.
std::string FormatTrackingText(int nFormat, const std::string& strName, double dAzimuthDeg, double dElevationDeg,
                               double dRangeRateKmS);

// The memory of the last text pushed, shared by the satellite layer and the
// Moon panel of one map window.
class CTrackingTextMemory {
public:
    // True (and remembers all three) when the displayed second, the
    // interface or the text differs from the last text pushed.
    bool ShouldPush(std::int64_t nSecond, int nFormat, const std::string& strText);

private:
    bool m_bAny = false;
    std::int64_t m_nSecond = 0;
    int m_nFormat = 0;
    std::string m_strText;
};
