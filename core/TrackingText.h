#pragma once
// The tracking texts published to radio and rotator programs, in the two
// interfaces the tracking server offers: 1 "Nova for Windows" (service
// "NFW32") and 2 "Orbitron" (service "Orbitron"). Numbers always use "." as
// the decimal separator, whatever the locale. A text is at most 255 bytes.
//
// How a map layer publishes (the satellite layer for the main satellite,
// the Moon panel for the Moon, on the UI thread while they draw, only when
// the layout's m_nDDEFormat is 1 or 2 and m_nDDETrack names their object):
//
//     PostTrackingPosition(m_trackingMemory, nDisplayedSecond, options.m_nDDEFormat,
//                          strName /* OBJECT_NAME, or "MOON" */, dAzDeg, dElDeg, dRangeRateKmS);
//
// with one CTrackingTextMemory per map window, shared by both layers, so a
// text goes out only when the second, the interface or the text changes.
// PostTrackingData hands a finished text to the tracking server, which the
// application installs at start-up (SetTrackingDataSink); without a server
// the text goes nowhere.
#include <cstdint>
#include <functional>
#include <string>

enum : int { DDE_FORMAT_NONE = 0, DDE_FORMAT_NOVA = 1, DDE_FORMAT_ORBITRON = 2 };

constexpr std::size_t kMaxTrackingText = 255;

// The published name: every blank becomes "-" ("MOON" for the Moon).
std::string TrackingName(const std::string& strName);

// "%s AZ:%.1f EL:%+.1f RR:%.10f AH:%s": an elevation below 0 is sent as 0,
// and AH is "Y" when the elevation is 0 or more, else "N". The range rate is
// in km/s.
std::string FormatNovaText(const std::string& strName, double dAzimuthDeg, double dElevationDeg, double dRangeRateKmS);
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

// Publishes one finished tracking text through the installed sink (the
// application's tracking server); nothing without one. UI thread only.
void PostTrackingData(const char* pszText);
// Installs (or, with an empty function, removes) the receiver of
// PostTrackingData.
void SetTrackingDataSink(std::function<void(const char*)> fnSink);

// Formats the text of interface nFormat for the object and posts it when
// memory says it is new; false when nothing was posted (interface 0, or the
// same second, interface and text as the last push).
bool PostTrackingPosition(CTrackingTextMemory& memory, std::int64_t nSecond, int nFormat, const std::string& strName,
                          double dAzimuthDeg, double dElevationDeg, double dRangeRateKmS);
