#pragma once
// DX-spot records for the map: each spot message text (the feed's JSON) is
// turned into a record (all thirteen members, both stations' square centres,
// bearing and distance from the receiver to the sender) and a great-circle
// path of one point per 10 km plus one, in parallel over all spots of a
// frame. Paths are shared between frames through a path cache keyed by both
// locators and the point count.
//
// Threads: ParseSpotsParallel runs one OpenMP region on the calling thread's
// behalf; each thread writes only its own records and path buffers; the
// cache and the parsed counter are touched only under the cache's lock, and
// no lock is held while a path is computed or copied. Entries leave the cache
// only through Expire, after the region. Nothing throws on bad input: a text
// that does not parse or has bad locators gives an invalid record.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct CDXSpotRecord {
    bool bValid = false;
    char szBand[64] = {};
    char szMode[64] = {};
    std::uint64_t nFrequency = 0;
    std::uint64_t nSequence = 0;
    std::int64_t tSpot = 0;
    std::int64_t tTransmit = 0;
    int nReport = 999;    // 999: no report
    double dBearing = 0;  // degrees, receiver to sender
    double dDistance = 0; // km
    char szRxCall[64] = {};
    char szRxLocator[64] = {}; // cut to 8 characters
    int nRxDXCC = 0;
    double dRxLat = 0, dRxLon = 0;
    char szTxCall[64] = {};
    char szTxLocator[64] = {};
    int nTxDXCC = 0;
    double dTxLat = 0, dTxLon = 0;
};

// One spot's path: point i at distance afDist[i] km from the receiver.
struct CSpotPathBuffer {
    bool bReady = false;
    int nPoints = 0;
    std::vector<float> afLon, afLat, afDist;
    void Reserve(int n);
};

class CDXSpotPathCache {
public:
    struct CEntry {
        int nUses = 0;
        std::vector<float> afLon, afLat;
        std::int64_t tLastUsed = 0;
    };
    // Removes every entry not used for more than nSeconds at tNow (an entry
    // dated in the future stays). Not during a parallel parse.
    void Expire(std::int64_t tNow, int nSeconds = 60);
    std::size_t Size() const { return m_map.size(); }
    // The entry of a key, or null (no lock taken: tests and after a parse).
    const CEntry* Find(const std::string& strKey) const;

private:
    friend void ParseOneSpot(const char*, CDXSpotRecord&, CSpotPathBuffer&, CDXSpotPathCache&, std::mutex&, int&,
                             std::int64_t);
    std::unordered_map<std::string, std::unique_ptr<CEntry>> m_map;
};

// Fills one record from a spot text (steps that need no path).
void ParseSpotRecord(std::string_view strText, CDXSpotRecord& record);

// The path cache key "rl-sl-n".
std::string SpotPathKey(const CDXSpotRecord& record, int nPoints);

// Record and path of one spot, with the path from the cache or computed and
// added to it; nParsed counts the spots that got a path (under csCache).
void ParseOneSpot(const char* pszText, CDXSpotRecord& record, CSpotPathBuffer& buffer, CDXSpotPathCache& cache,
                  std::mutex& csCache, int& nParsed, std::int64_t tNow);

// Parses texts 0 .. nSpots-1 into records and buffers (which must hold at
// least nSpots entries) on the program's team for that many spots, thread t
// taking spots t, t+T, ...; returns the number of spots that got a path.
// With anIndexes, the n-th spot parsed is text anIndexes[n] into record and
// buffer anIndexes[n] (nSpots indexes, each at most once).
int ParseSpotsParallel(const char* const* apTexts, int nSpots, CDXSpotRecord* pRecords, CSpotPathBuffer* pBuffers,
                       CDXSpotPathCache& cache, std::int64_t tNow, const int* anIndexes = nullptr);
