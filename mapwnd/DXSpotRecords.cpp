/*
 * Turns spot message texts into records and shared great-circle paths. ParseSpotsParallel hands
 * the spots to OpenMP threads, and each spot goes through ParseOneSpot. ParseOneSpot fills the
 * record with ParseSpotRecord, derives the point count from the distance and the step, and then
 * takes the path from the sharded cache or builds a CSpotPath and stores it. The cache packs both
 * locators and the count into a CKey, hashes it with HashOf, picks a shard from the top hash bits
 * and probes that shard's open table from the low bits. Lookups and inserts happen under the
 * shard's mutex, while Expire, Clear and Find take no lock.
 */
#include "mapwnd/DXSpotRecords.h"

#include <omp.h>

#include "platform/gfx/Parallel.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include <nlohmann/json.hpp>

#include "astro/Locator.h"
#include "mapwnd/MapViewport.h"

namespace {

void CopyText(char (&sz)[64], const std::string& str)
{
    // Text is cut to 63 characters so the terminating zero always fits; an empty string gives an
    // empty field.
    const std::size_t n = std::min<std::size_t>(str.size(), sizeof sz - 1);
    std::memcpy(sz, str.data(), n);
    sz[n] = 0;
}

void DebugLine(const std::string& strLine)
{
    // Tracing costs nothing unless the TERRAVANE_TRACE environment variable is set, to any value.
    if (std::getenv("TERRAVANE_TRACE")) std::fprintf(stderr, "%s\n", strLine.c_str());
}

} // namespace

CSpotPath::CSpotPath(const CDXSpotRecord& r, float fStepKm, int nPoints)
    : m_fStepKm(fStepKm), m_nPoints(std::max(nPoints, 1)),
      m_af(std::make_unique_for_overwrite<float[]>(2 * static_cast<std::size_t>(m_nPoints)))
{
    // The distances along the path are work of this thread alone.
    thread_local std::vector<float> afDist;
    // The vector keeps its capacity between constructions on the same thread, so later paths reuse
    // its storage. m_nPoints is at least 1, so index m_nPoints - 1 exists.
    afDist.resize(static_cast<std::size_t>(m_nPoints));
    // Points 0 .. m_nPoints-2 lie whole steps from the receiver and the last is pinned to the
    // exact distance. For example, 31 points at 40 km over 1234 km give 0, 40, ..., 1160 and then
    // 1234.
    for (int i = 0; i < m_nPoints - 1; ++i)
        afDist[static_cast<std::size_t>(i)] = static_cast<float>(static_cast<double>(fStepKm) * i);
    afDist[static_cast<std::size_t>(m_nPoints - 1)] = static_cast<float>(r.dDistance);
    // CalcPathPoints writes into both halves of m_af: m_af + m_nPoints is the half Lat() reads,
    // and m_af itself is the half Lon() reads.
    CalcPathPoints(afDist.data(), m_nPoints, m_af.get() + m_nPoints, m_af.get(), r.dRxLat, r.dRxLon, r.dBearing);
}

float SpotPathStepKm(double dKmPerPixel)
{
    // The step doubles from 10 km while the next doubling still fits the pixel budget, and stops
    // at 10240 km. At 25 km per pixel the budget is 100 km and the steps go 10, 20, 40, 80, giving
    // 80; under 5 km per pixel the result stays 10.
    double dStep = 10.0;
    const double dMax = kPathPixelsPerPoint * dKmPerPixel;
    while (dStep * 2.0 <= dMax && dStep < 10240.0)
        dStep *= 2.0;
    return static_cast<float>(dStep);
}

CDXSpotPathCache::CKey CDXSpotPathCache::KeyOf(const CDXSpotRecord& r, int nPoints)
{
    // The key starts zeroed, so a locator shorter than 8 characters leaves zero bytes and packs
    // the same way as the string form in the other KeyOf.
    CKey key;
    // strnlen caps the copy at the 8 bytes of the word; ParseSpotRecord has already cut each
    // locator at index 8.
    std::memcpy(&key.nRx, r.szRxLocator, strnlen(r.szRxLocator, sizeof key.nRx));
    std::memcpy(&key.nTx, r.szTxLocator, strnlen(r.szTxLocator, sizeof key.nTx));
    key.nPoints = nPoints;
    return key;
}

bool CDXSpotPathCache::KeyOf(const std::string& strKey, CKey& key)
{
    // "rl-sl-n": no locator holds a '-'.
    const std::size_t nDash1 = strKey.find('-');
    // Without a first dash, nDash2 stays npos and the key is rejected.
    const std::size_t nDash2 = nDash1 == std::string::npos ? nDash1 : strKey.find('-', nDash1 + 1);
    // Each locator must fit its 8-byte word: "AB12cd-JN58-40" passes, while a 9-character receiver
    // locator fails.
    if (nDash2 == std::string::npos || nDash1 > sizeof key.nRx || nDash2 - nDash1 - 1 > sizeof key.nTx) return false;
    // The key is reset first so the copies below land in zeroed words, as KeyOf(record) produces.
    key = CKey();
    std::memcpy(&key.nRx, strKey.data(), nDash1);
    std::memcpy(&key.nTx, strKey.data() + nDash1 + 1, nDash2 - nDash1 - 1);
    const char* pEnd = strKey.data() + strKey.size();
    // The count must fill the rest of the string and be positive. Trailing text, overflow, or a
    // count of 0 or below rejects the key, and 0 would otherwise read as a free slot.
    const auto result = std::from_chars(strKey.data() + nDash2 + 1, pEnd, key.nPoints);
    return result.ec == std::errc() && result.ptr == pEnd && key.nPoints > 0;
}

std::uint64_t CDXSpotPathCache::HashOf(const CKey& key)
{
    // Each word stirred into the last (the finaliser of SplitMix64).
    auto mix = [](std::uint64_t h) {
        h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
        h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
        return h ^ (h >> 31);
    };
    // The count is folded first, then the transmitter word, then the receiver word, each through
    // the mixer. ShardOf uses the top six bits of the result and the probe uses the low ones.
    return mix(key.nRx ^ mix(key.nTx ^ mix(static_cast<std::uint32_t>(key.nPoints))));
}

CDXSpotPathCache::CEntry* CDXSpotPathCache::CShard::Lookup(const CKey& key, std::uint64_t nHash)
{
    // A shard that is new, or was emptied by Expire or Clear, has no slots and finds nothing.
    if (aSlots.empty()) return nullptr;
    const std::size_t nMask = aSlots.size() - 1;
    // Linear probing wraps through the power-of-two mask. The loop ends because FindOrAdd keeps
    // the load at 3/4 at most, so a free slot always exists.
    for (std::size_t i = nHash & nMask;; i = (i + 1) & nMask) {
        CSlot& slot = aSlots[i];
        if (slot.key == key) return &slot.entry;
        // A free slot ends the chain, because the key would have been placed here or earlier.
        if (slot.key.nPoints == 0) return nullptr;
    }
}

CDXSpotPathCache::CEntry& CDXSpotPathCache::CShard::FindOrAdd(const CKey& key, std::uint64_t nHash)
{
    // The table grows before the insert, even when the key is already present. With 12 used of 16
    // slots, 4 x 13 = 52 > 48, so the table goes to 32; an empty table becomes 16.
    if (4 * (nUsed + 1) > 3 * aSlots.size()) Rebuild(std::max<std::size_t>(16, 2 * aSlots.size()));
    const std::size_t nMask = aSlots.size() - 1;
    for (std::size_t i = nHash & nMask;; i = (i + 1) & nMask) {
        CSlot& slot = aSlots[i];
        if (slot.key == key) return slot.entry;
        // The new entry stays default-constructed for the caller to fill.
        if (slot.key.nPoints == 0) {
            slot.key = key;
            ++nUsed;
            return slot.entry;
        }
    }
}

void CDXSpotPathCache::CShard::Rebuild(std::size_t nSlots)
{
    // The old slots are moved out first, so FindOrAdd below inserts into the new table; nUsed
    // restarts and counts the reinserts.
    std::vector<CSlot> aOld = std::exchange(aSlots, std::vector<CSlot>(nSlots));
    nUsed = 0;
    for (CSlot& slot : aOld)
        if (slot.key.nPoints != 0) FindOrAdd(slot.key, HashOf(slot.key)) = std::move(slot.entry);
}

void CDXSpotPathCache::Expire(std::int64_t tNow, int nSeconds)
{
    for (CShard& shard : m_aShards) {
        std::size_t nLeft = shard.nUsed;
        for (CSlot& slot : shard.aSlots)
            if (slot.key.nPoints != 0 && tNow - slot.entry.tLastUsed > nSeconds) {
                // Clearing slots in place breaks probe chains, which is why the survivors are
                // moved to a fresh table below.
                slot = CSlot();
                --nLeft;
            }
        if (nLeft == shard.nUsed) continue;
        // Probing stops at a free slot: the entries left go into a table of
        // their own, half full at most.
        std::size_t nSlots = 16;
        // The table is the smallest power of two from 16 up that is at least twice the survivors:
        // 20 left gives 16, 32, then 64.
        while (nSlots < 2 * nLeft)
            nSlots *= 2;
        // With no survivors the table is released entirely; Lookup treats an empty table as a
        // miss.
        shard.Rebuild(nLeft == 0 ? 0 : nSlots);
    }
}

void CDXSpotPathCache::Clear()
{
    for (CShard& shard : m_aShards) {
        // An empty vector drops every entry's reference to its path; buffers that still share a
        // path keep it alive.
        shard.aSlots = std::vector<CSlot>();
        shard.nUsed = 0;
    }
}

std::size_t CDXSpotPathCache::Size() const
{
    std::size_t n = 0;
    for (const CShard& shard : m_aShards)
        n += shard.nUsed;
    return n;
}

const CDXSpotPathCache::CEntry* CDXSpotPathCache::Find(const std::string& strKey) const
{
    CKey key;
    if (!KeyOf(strKey, key)) return nullptr;
    const std::uint64_t nHash = HashOf(key);
    // Lookup is not const, hence the cast. It only reads, and no mutex is taken.
    return const_cast<CShard&>(m_aShards[ShardOf(nHash)]).Lookup(key, nHash);
}

void ParseSpotRecord(std::string_view strText, CDXSpotRecord& r)
{
    // The record starts from defaults, so absent fields keep them (nReport 999) and the record
    // stays invalid until both locators check out.
    r = CDXSpotRecord();
    // Parsing runs without exceptions or comments. A bad text gives a discarded value, which is
    // not an object, so no field is read.
    const nlohmann::json j = nlohmann::json::parse(strText.begin(), strText.end(), nullptr, false, false);
    if (j.is_object()) {
        for (const auto& [strName, value] : j.items()) {
            std::string strValue;
            std::uint64_t nU64 = 0;
            int nInt = 0;
            if (value.is_string())
                strValue = value.get_ref<const std::string&>();
            else if (value.is_number_unsigned())
                nU64 = value.get<std::uint64_t>();
            // Integers fill both forms: nInt clamped to 32 bits, and nU64 only when the value is
            // non-negative. A negative time or frequency therefore reads as 0.
            if (value.is_number_integer()) {
                const std::int64_t n = value.get<std::int64_t>();
                nInt = static_cast<int>(std::clamp<std::int64_t>(n, INT32_MIN, INT32_MAX));
                if (!value.is_number_unsigned() && n >= 0) nU64 = static_cast<std::uint64_t>(n);
            } else if (!value.is_string())
                continue; // fraction, boolean, array, object, null
            const std::string_view sv(strName);
            // Names match on their leading letters, not whole, so "rc" and "rcall" both set the
            // receiver call. Only "t" and "t_tx" must match exactly.
            auto two = [&](const char* psz) { return sv.size() >= 2 && sv[0] == psz[0] && sv[1] == psz[1]; };
            // Values above INT64_MAX are clamped instead of wrapping negative.
            const auto i64 = [&] { return static_cast<std::int64_t>(std::min<std::uint64_t>(nU64, INT64_MAX)); };
            if (sv == "t")
                r.tSpot = i64();
            else if (sv == "t_tx")
                r.tTransmit = i64();
            else if (two("ra"))
                r.nRxDXCC = nInt;
            else if (two("rc"))
                CopyText(r.szRxCall, strValue);
            else if (two("rl"))
                CopyText(r.szRxLocator, strValue);
            else if (two("rp"))
                r.nReport = nInt;
            else if (two("sa"))
                r.nTxDXCC = nInt;
            else if (two("sc"))
                CopyText(r.szTxCall, strValue);
            else if (two("sl"))
                CopyText(r.szTxLocator, strValue);
            else if (two("sq"))
                r.nSequence = nU64;
            else if (sv.size() >= 1 && sv[0] == 'b')
                CopyText(r.szBand, strValue);
            else if (sv.size() >= 1 && sv[0] == 'f')
                r.nFrequency = nU64;
            else if (sv.size() >= 1 && sv[0] == 'm')
                CopyText(r.szMode, strValue);
        }
    }
    // Locators are cut to 8 characters so they fit the cache key's 8-byte words and SpotPathKey
    // matches them.
    r.szRxLocator[8] = 0;
    r.szTxLocator[8] = 0;
    // With a bad locator the coordinates stay 0 and bValid stays false.
    if (IsValidLocator(r.szRxLocator) && IsValidLocator(r.szTxLocator)) {
        LocatorToLatLon(std::string_view(r.szRxLocator), &r.dRxLat, &r.dRxLon);
        LocatorToLatLon(std::string_view(r.szTxLocator), &r.dTxLat, &r.dTxLon);
        r.bValid = true;
    } else
        DebugLine(std::string("DX Spots Invalid locator, either [") + r.szRxLocator + "] or [" + r.szTxLocator + "]");
    // A text that failed to parse logs two lines: first its empty locators, then the text itself.
    if (j.is_discarded())
        DebugLine("DX Spots MQTT message, failed to parse " + std::to_string(strText.size()) + " chars, " +
                  std::string(strText));
    if (!r.bValid) return;
    // Identical centres keep bearing and distance at 0, which gives a one-point path in
    // ParseOneSpot.
    if (r.dRxLat != r.dTxLat || r.dRxLon != r.dTxLon) {
        const geo::CBearingDistance bd = GreatCircle({r.dRxLat, r.dRxLon}, {r.dTxLat, r.dTxLon});
        r.dBearing = bd.dBearingDeg;
        r.dDistance = bd.dDistanceKm;
    }
    // A non-finite bearing or distance is rejected here, before ParseOneSpot turns the distance
    // into a point count.
    if (!std::isfinite(r.dBearing) || !std::isfinite(r.dDistance)) {
        DebugLine(std::string("DX Spots Invalid locators([") + r.szRxLocator + "], [" + r.szTxLocator +
                  "]) bearing & distance are invalid");
        r.bValid = false;
    }
}

std::string SpotPathKey(const CDXSpotRecord& r, int nPoints)
{
    // The key is built from the same fields as KeyOf(record), so Find(SpotPathKey(r, n)) reaches
    // the entry ParseOneSpot stored for r with n points.
    return std::string(r.szRxLocator) + "-" + r.szTxLocator + "-" + std::to_string(nPoints);
}

void ParseOneSpot(const char* pszText, CDXSpotRecord& r, CSpotPathBuffer& buffer, CDXSpotPathCache& cache,
                  std::int64_t tNow, float fStepKm)
{
    // The buffer is not ready until the end, so an invalid spot leaves bReady false and no path.
    buffer.bReady = false;
    ParseSpotRecord(pszText ? std::string_view(pszText) : std::string_view(), r);
    if (!r.bValid) {
        buffer.pPath.reset();
        return;
    }
    // One point per step plus the end; a half-circumference is about
    // 20,000 km. Under 10 km the path is its end alone; from 10 km on it has
    // both ends at least.
    const double dDistance = std::min(r.dDistance, 25000.0);
    // With fStepKm 40: 1234 km gives int(31.85) = 31 points, 15 km gives 1 raised to 2, and 5 km
    // gives 1, the end point alone.
    const int n = dDistance < 10.0 ? 1 : std::max(2, static_cast<int>(dDistance / fStepKm + 1.0));
    const CDXSpotPathCache::CKey key = CDXSpotPathCache::KeyOf(r, n);
    const std::uint64_t nHash = CDXSpotPathCache::HashOf(key);
    // The top 6 hash bits index the 64 shards.
    CDXSpotPathCache::CShard& shard = cache.m_aShards[CDXSpotPathCache::ShardOf(nHash)];
    bool bFound = false;
    {
        std::lock_guard lock(shard.cs);
        CDXSpotPathCache::CEntry* pEntry = shard.Lookup(key, nHash);
        // An entry of another spacing counts as a miss, and the pointer is used only inside this
        // lock because a later FindOrAdd may rehash.
        if (pEntry && pEntry->fStepKm == fStepKm) {
            ++pEntry->nUses;
            pEntry->tLastUsed = tNow;
            buffer.pPath = pEntry->pPath; // no count change when it holds this path already
            bFound = true;
        }
    }
    if (!bFound) {
        // The path is built outside the lock so other threads on this shard do not wait for the
        // trigonometry.
        auto pPath = std::make_shared<const CSpotPath>(r, fStepKm, n);
        std::lock_guard lock(shard.cs);
        // The key is looked up again under the lock, because the first pointer may have moved in a
        // rehash since.
        CDXSpotPathCache::CEntry& entry = shard.FindOrAdd(key, nHash);
        if (entry.pPath && entry.fStepKm == fStepKm) {
            // A twin computed meanwhile: it is shared, ours is freed.
            ++entry.nUses;
            pPath = entry.pPath;
        } else {
            // For a new slot or a different spacing, the count restarts at 1 and the entry takes
            // this path.
            entry.nUses = 1;
            entry.fStepKm = fStepKm;
            entry.pPath = pPath;
        }
        entry.tLastUsed = tNow;
        buffer.pPath = std::move(pPath);
    }
    // ParseSpotsParallel counts each buffer whose bReady flag is set.
    buffer.bReady = true;
}

int ParseSpotsParallel(const char* const* apTexts, int nSpots, CDXSpotRecord* pRecords, CSpotPathBuffer* pBuffers,
                       CDXSpotPathCache& cache, std::int64_t tNow, float fStepKm, const int* anIndexes)
{
    int nParsed = 0;
    // A spot's path is up to a few thousand points of spherical
    // trigonometry: a few dozen spots already pay for the team.
    const int nThreads = gfx::ParallelThreads(static_cast<size_t>(std::max(nSpots, 0)), 32);
#pragma omp parallel num_threads(nThreads) if (nThreads > 1) reduction(+ : nParsed)
    {
        const int t = omp_get_thread_num();
        const int T = omp_get_num_threads();
        // Spots are dealt round-robin: with 4 threads, thread 1 takes spots 1, 5, 9 and so on.
        // Distinct indexes keep each thread's records and buffers apart.
        for (int n = t; n < nSpots; n += T) {
            const int i = anIndexes ? anIndexes[n] : n;
            ParseOneSpot(apTexts[i], pRecords[i], pBuffers[i], cache, tNow, fStepKm);
            // The reduction sums each thread's private count when the region ends.
            nParsed += pBuffers[i].bReady ? 1 : 0;
        }
    }
    return nParsed;
}
