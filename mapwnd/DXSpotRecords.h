#pragma once
// DX-spot records for the map: each spot message text (the feed's JSON) is
// turned into a record (all thirteen members, both stations' square centres,
// bearing and distance from the receiver to the sender) and a great-circle
// path, in parallel over all spots of a frame. Paths are shared between
// frames through a path cache keyed by both locators and the point count: a
// spot holds the cached path itself, not a copy. The points lie as far apart
// as the map's scale allows (SpotPathStepKm).
//
// Threads: ParseSpotsParallel runs one OpenMP region on the calling thread's
// behalf; each thread writes only its own records and path buffers; a cache
// entry is touched only under its shard's lock (taken once for a path found,
// twice for one computed), and no lock is held while a path is computed.
// Entries leave the cache only through Expire and Clear, after the region.
// Nothing throws on bad input: a text that does not parse or has bad
// locators gives an invalid record.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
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

// One great-circle path from the receiver to the sender: point i at
// i x fStepKm from the receiver, the last point at the exact distance.
// Made once and never changed: the cache and every spot showing it share it.
class CSpotPath {
public:
    // The path of a valid record with nPoints points fStepKm apart.
    CSpotPath(const CDXSpotRecord& record, float fStepKm, int nPoints);
    float GetStepKm() const { return m_fStepKm; }
    int GetCount() const { return m_nPoints; }
    // Longitudes and latitudes (degrees), GetCount() each.
    const float* Lon() const { return m_af.get(); }
    const float* Lat() const { return m_af.get() + m_nPoints; }

private:
    float m_fStepKm;
    int m_nPoints;
    std::unique_ptr<float[]> m_af; // longitudes, then latitudes
};

// The path of one spot slot (none while not ready).
struct CSpotPathBuffer {
    bool bReady = false;
    std::shared_ptr<const CSpotPath> pPath;
    int GetCount() const { return pPath ? pPath->GetCount() : 0; }
};

// The spacing of path points (km) for a map showing dKmPerPixel at its
// scale: 10 km times the largest power of two that keeps the points at
// most kPathPixelsPerPoint pixels apart (10 km at the finest). Powers of two
// keep the spacing, and the cached paths, through most zoom steps.
constexpr double kPathPixelsPerPoint = 4.0;
float SpotPathStepKm(double dKmPerPixel);

// Paths keyed "rl-sl-n" (both locators, the point count). An entry of
// another spacing is replaced by the next path of its key. The keys are
// spread over shards by their hash, each shard with its own lock, so the
// threads of a parse seldom wait for each other. A shard is one open table
// (linear probing) of slots a cache line each, the key in the slot: a path
// found costs one line read, however many paths the cache holds.
class CDXSpotPathCache {
public:
    struct CEntry {
        int nUses = 0;
        float fStepKm = 0; // the path's, at hand without touching the path
        std::shared_ptr<const CSpotPath> pPath;
        std::int64_t tLastUsed = 0;
    };
    // Removes every entry not used for more than nSeconds at tNow (an entry
    // dated in the future stays). Not during a parallel parse.
    void Expire(std::int64_t tNow, int nSeconds = 60);
    void Clear();
    std::size_t Size() const;
    // The entry of a key, or null (no lock taken: tests and after a parse).
    // The entry stays where it is until the cache next changes.
    const CEntry* Find(const std::string& strKey) const;

private:
    friend void ParseOneSpot(const char*, CDXSpotRecord&, CSpotPathBuffer&, CDXSpotPathCache&, std::int64_t, float);
    static constexpr std::size_t kShards = 64;
    // Both locators (at most 8 characters each, zero-filled) and the point
    // count, which is never 0 for a path: 0 marks a free slot.
    struct CKey {
        std::uint64_t nRx = 0, nTx = 0;
        std::int32_t nPoints = 0;
        bool operator==(const CKey&) const = default;
    };
    struct alignas(64) CSlot {
        CKey key;
        CEntry entry;
    };
    // A cache line or two of its own: threads on two shards do not share a
    // line.
    struct alignas(64) CShard {
        std::mutex cs;
        std::vector<CSlot> aSlots; // a power of two of them (or none), at most 3/4 in use
        std::size_t nUsed = 0;
        CEntry* Lookup(const CKey& key, std::uint64_t nHash);
        // The entry of the key, added empty when there is none.
        CEntry& FindOrAdd(const CKey& key, std::uint64_t nHash);
        // Moves the entries into a table of nSlots slots.
        void Rebuild(std::size_t nSlots);
    };
    static CKey KeyOf(const CDXSpotRecord& record, int nPoints);
    static bool KeyOf(const std::string& strKey, CKey& key);
    static std::uint64_t HashOf(const CKey& key);
    // The top bits pick the shard, the low bits the slot.
    static std::size_t ShardOf(std::uint64_t nHash) { return static_cast<std::size_t>(nHash >> 58); }
    static_assert(kShards == 64);
    std::array<CShard, kShards> m_aShards;
};

// Fills one record from a spot text (steps that need no path).
void ParseSpotRecord(std::string_view strText, CDXSpotRecord& record);

// The path cache key "rl-sl-n".
std::string SpotPathKey(const CDXSpotRecord& record, int nPoints);

// Record and path of one spot, points fStepKm apart, the path shared from
// the cache or computed and added to it. Any thread.
void ParseOneSpot(const char* pszText, CDXSpotRecord& record, CSpotPathBuffer& buffer, CDXSpotPathCache& cache,
                  std::int64_t tNow, float fStepKm);

// Parses texts 0 .. nSpots-1 into records and buffers (which must hold at
// least nSpots entries) on the program's team for that many spots, thread t
// taking spots t, t+T, ...; returns the number of spots that got a path.
// With anIndexes, the n-th spot parsed is text anIndexes[n] into record and
// buffer anIndexes[n] (nSpots indexes, each at most once).
int ParseSpotsParallel(const char* const* apTexts, int nSpots, CDXSpotRecord* pRecords, CSpotPathBuffer* pBuffers,
                       CDXSpotPathCache& cache, std::int64_t tNow, float fStepKm, const int* anIndexes = nullptr);
