#pragma once
// A station the user watches (local time, sunrise and sunset, bearing and
// distance), and the list of them kept in "Stations.xml" in the data folder.
// "DefaultStationList.xml" in the program folder stands in when the user's
// file cannot be read.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The last sunrise (or sunset) results of the station tile showing the
// station, so that the tile need not compute them every tick. Not stored.
struct CStationSunCache {
    std::int64_t tComputed = 0; // the time the results were computed for
    int nTimeBase = 0;          // the time-base flag they were computed with
    double adSeconds[2] = {};   // seconds of the event on that day and on the day before
    int anStatus[2] = {};       // the status of each result

    bool operator==(const CStationSunCache&) const = default;
};

class CStation {
public:
    bool m_bEnable = false;
    double m_dLat = 0.0;     // degrees, north positive
    double m_dLon = 0.0;     // degrees, east positive
    std::string m_strSquare; // Maidenhead locator
    std::string m_strTags;
    std::string m_strTitle;
    std::string m_strLocation;
    std::string m_strRegistryKey; // Windows time-zone key name of the station's zone
    std::string m_strTimezone;
    CStationSunCache m_sunrise;
    CStationSunCache m_sunset;

    bool operator==(const CStation&) const = default;
};

class CStationList {
public:
    // Reads the list; a file that cannot be read is replaced in memory by the
    // default list when bFallback is set (an unparsable user file is kept as
    // "<name>.bad" first, so the next save does not lose it). Always true.
    bool Load(const std::filesystem::path& path, bool bFallback);
    // The same with the fallback list named (Load uses GetDefaultListPath()).
    bool LoadWithFallback(const std::filesystem::path& path, const std::filesystem::path& fallback);
    // Reads a list file the user chose (an import, the shipped major
    // cities): the list is replaced only by a file that was read, is a
    // station list and holds at least one station; otherwise the list stays
    // as it was, the file is left alone, and *pstrError says why.
    bool Import(const std::filesystem::path& path, std::string* pstrError = nullptr);
    // Writes the whole list atomically; false when the write failed, with
    // the reason in *pstrError.
    bool Save(const std::filesystem::path& path, std::string* pstrError = nullptr) const;
    // Saves the user's list. An empty list that would replace a file with
    // stations in it keeps that file as "<name>.bak" first, and says so in
    // the log, so no list is lost in silence.
    bool SaveUserList(const std::filesystem::path& path, std::string* pstrError = nullptr) const;
    void RemoveAll() { m_aStations.clear(); }
    // Ascending by title without regard to case; equal titles keep their order.
    void SortByTitle();

    std::size_t GetSize() const { return m_aStations.size(); }
    bool IsEmpty() const { return m_aStations.empty(); }
    CStation& operator[](std::size_t i) { return m_aStations[i]; }
    const CStation& operator[](std::size_t i) const { return m_aStations[i]; }
    void Add(const CStation& station) { m_aStations.push_back(station); }

    // "Stations.xml" in the data folder, and the shipped default list.
    static std::filesystem::path GetUserListPath();
    static std::filesystem::path GetDefaultListPath();

    std::vector<CStation> m_aStations; // in file order unless sorted

private:
    // Reads one file; false when it is missing or cannot be parsed (a user's
    // file is then kept as "<name>.bad"), with the reason in *pstrError.
    bool LoadList(const std::filesystem::path& path, bool bUserFile, std::string* pstrError = nullptr);
};
