#pragma once
// The space-weather values the map's panel and the scrolling text show, and
// the parsers of the four texts they come from: NOAA's daily geomagnetic
// indices, NOAA's daily solar indices, the Kyoto real-time Dst page of the
// present month and NOAA's WWV geophysical alert.
//
// Parsers take the lines of a text (as the download gave them; a CR at the
// end of a line is ignored) and never read past the end of a line: a short or
// broken line is skipped. They run on the UI thread over a copy of the
// downloaded lines, so nothing here is locked. -1 stands for a value that is
// not known yet.
//
// Today's formats: the planetary K index carries decimals ("1.67", rounded
// half away from zero); the station K indices are 2-character columns, so
// missing values that run together ("0-1-1-1") are read column by column;
// WWV's K index may carry decimals too ("1.67" reads 1).
#include <array>
#include <string>

#include "core/MyString.h"

class CMySettingsStore;

// The A/K sources of the option m_space.nGeomag0.
enum : int {
    GEOMAG_FREDERICKSBURG = 0,
    GEOMAG_COLLEGE = 1,
    GEOMAG_PLANETARY = 2,
    GEOMAG_WWV = 3,
};

// One day of the daily solar indices.
struct CSolarDay {
    int nYear = 0, nMonth = 0, nDay = 0;
    int nFlux = -1, nSunspots = -1, nAreas = -1, nNew = -1;
};

class CSpaceWeather {
public:
    static constexpr int kMaxSolarDays = 200;
    static constexpr std::size_t kMaxIssued = 255; // bytes of m_dgd.szIssued
    static constexpr std::size_t kMaxAlert = 2559; // bytes of m_dgd.szAlert

    struct SDsd {
        CSolarDay current; // the most recent valid day
        int nDays = 0;
        std::array<CSolarDay, kMaxSolarDays> days;
    };
    struct SDgd {
        int nA = -1;
        int nK = -1;
        int nSource = GEOMAG_WWV;
        std::string szIssued;
        std::string szAlert;
    };
    struct SDst {
        bool bValid = false;
        int nValue = -1;
        int nDay = 0;
        int nHour = 0;
    };

    SDsd m_dsd;
    SDgd m_dgd;
    SDgd m_dgdLastSeen; // m_dgd when the last alert was accepted
    SDst m_dst;
    bool m_bWWVParsed = false;

    // The values stored by an earlier run: "m_dgd.nA", "m_dgd.nK",
    // "m_dst.bValid", "m_dst.nValue", "m_dsd.current.nAreas", ".nFlux",
    // ".nNew", ".nSunspots". A missing value keeps the current one. The
    // stored alert (the options' m_scrollText.strStatus) becomes the current
    // and the last seen alert, so an unchanged alert does not restart the
    // ticker after a start.
    void Restore(const CMySettingsStore& store, const std::string& strStoredAlert);

    // The daily geomagnetic indices: the chosen station's A index of the most
    // recent day and its most recent K index present. False (nothing
    // changed) for empty lines; with the WWV source only the source is noted.
    bool ParseDGD(const CStringArray& aLines, int nSource);

    // The daily solar indices: up to 200 valid days and the current values of
    // the last valid day, which are also written to the store (when given).
    // False (nothing changed) for empty lines.
    bool ParseDSD(const CStringArray& aLines, CMySettingsStore* pStore);

    // The Kyoto page: the last measured hour of the month. False (nothing
    // changed) for empty lines.
    bool ParseDST(const CStringArray& aLines, CMySettingsStore* pStore);

    enum class EWWV {
        Ignored,   // another A/K source, or no lines
        Unchanged, // the same lines as the last parsed ones
        Parsed,    // A, K parsed; the alert is the one already shown
        NewAlert,  // A, K parsed and a new alert text in m_dgd.szAlert
    };
    // The WWV alert: A and K (decimals cut), the issue time and the alert
    // text. aPrevious is the text parsed last time (kept in the options).
    EWWV ParseWWV(const CStringArray& aLines, int nSource, const CStringArray& aPrevious, CMySettingsStore* pStore);

    // What of a text is kept in the layout (m_noaa.astrDGD, astrDSD,
    // astrWWV) and parsed: only the lines the parser reads, each without its
    // CR, cut to kMaxKeptLine bytes (the WWV lines to kMaxAlert) and made of
    // characters XML allows, so a layout holds a few kilobytes whatever a
    // server sent and reads back as written. Empty when the parser would
    // find nothing (an error page, blank lines, binary data): the text kept
    // before stays. Kept lines give the same lines again.
    //  - geomagnetic: the day lines, the last kMaxSolarDays of them;
    //  - solar: the day lines, the last kMaxSolarDays of them;
    //  - WWV: the issue line, the last A-index line before the K-index line,
    //    the K-index line and the non-empty lines after it until they fill
    //    the alert (at most kMaxKeptWWV lines in all).
    static constexpr std::size_t kMaxKeptLine = 160; // the day lines are 111 characters
    static constexpr std::size_t kMaxKeptWWV = 100;
    static CStringArray KeptDGD(const CStringArray& aLines);
    static CStringArray KeptDSD(const CStringArray& aLines);
    static CStringArray KeptWWV(const CStringArray& aLines);

    // Helpers of the parsers, exposed for tests.
    // The NOAA texts' rule: empty lines and lines starting with ':' or '#'.
    static bool IsSkipped(std::string_view strLine);
    // Characters [nPos, nPos + nCount) of a line, fewer or none past its end.
    static std::string_view Column(std::string_view strLine, std::size_t nPos, std::size_t nCount);
    // The C library's reading of a decimal integer: leading blanks, a sign,
    // digits; reading stops at the first other character; no digits give 0.
    static int ReadInt(std::string_view str);
};
