#pragma once
// Quorand's state: the ephemeris record file ("JPLEPH_Records.xml", the header
// constants of a JPL DE ephemeris and each record's bytes as Base64 text),
// loaded into a record map, and the Moon's apparent place answered from it.
//
// One object per process (TheQuorandApp), used by one thread at a time: the
// host calls MoonNovasInfo from its UI thread only. Nothing here throws to
// the caller: a missing, unreadable, truncated or hostile record file leaves
// the object empty (m_bLoaded 0), and every request then fails, so the host
// falls back on its own Moon routines.
#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>

#include "platform/novas/EphemerisManager.h"

class CQuorandApp {
public:
    CQuorandApp();

    // Loads "JPLEPH_Records.xml" from the folder of the running executable,
    // once (later calls do nothing).
    void EnsureLoaded();
    // Loads the given record file in place of the present contents.
    void LoadEphemerisRecords(const std::filesystem::path& path);

    // The Moon's apparent topocentric declination (degrees), distance (AU) and
    // right ascension (hours, equinox of date) for a UTC instant (seconds since
    // 1970) and an observer (degrees, metres above the ellipsoid). 1 with the
    // three values written, 0 without writing them: nothing loaded, the time
    // outside the window, a record missing or unusable, bad arguments.
    int ComputeMoonPlace(std::int64_t tUtc, double dLatDeg, double dLonDeg, double dHeightM, double* pdDecDeg,
                         double* pdDistanceAu, double* pdRaHours);

    // Writes the record file for records nFirst..nLast of a JPL binary
    // ephemeris; false with a reason when nothing was written.
    static bool BuildRecordFile(const std::filesystem::path& pathJpl, const std::filesystem::path& pathXml, int nFirst,
                                int nLast, std::string& strError);

    // The window of instants answered: local 2022-01-01 00:00 to local
    // 2050-01-01 00:00, both included, fixed when the file is loaded.
    static void WindowFor(std::int64_t& tStart, std::int64_t& tEnd);

    bool m_bEphemerisReady = false;
    bool m_bLoaded = false;
    novas::CEphemerisConstants m_constants;
    std::int64_t m_timeStart = 0;
    std::int64_t m_timeEnd = 0;
    std::unordered_map<int, std::string> m_mapRecords;
    std::string m_strProblem; // why the last load left the object empty

    novas::CEphemerisManager m_ephemeris;

private:
    bool m_bLoadTried = false;
    bool DecodeRecord(int nRecord, double* pBuffer, int nDoubles) const;
};

// The process's one object.
CQuorandApp& TheQuorandApp();
