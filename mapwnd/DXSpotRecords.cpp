#include "mapwnd/DXSpotRecords.h"

#include <omp.h>

#include "platform/gfx/Parallel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>

#include "astro/Locator.h"
#include "mapwnd/MapViewport.h"

namespace {

void CopyText(char (&sz)[64], const std::string& str)
{
    const std::size_t n = std::min<std::size_t>(str.size(), sizeof sz - 1);
    std::memcpy(sz, str.data(), n);
    sz[n] = 0;
}

void DebugLine(const std::string& strLine)
{
    if (std::getenv("TERRAVANE_TRACE")) std::fprintf(stderr, "%s\n", strLine.c_str());
}

} // namespace

void CSpotPathBuffer::Reserve(int n)
{
    n = std::max(n, 0);
    if (static_cast<std::size_t>(n) > afLon.size()) {
        afLon.resize(n);
        afLat.resize(n);
        afDist.resize(n);
    }
    nPoints = n;
}

void CDXSpotPathCache::Expire(std::int64_t tNow, int nSeconds)
{
    std::erase_if(m_map, [&](const auto& kv) { return tNow - kv.second->tLastUsed > nSeconds; });
}

const CDXSpotPathCache::CEntry* CDXSpotPathCache::Find(const std::string& strKey) const
{
    const auto it = m_map.find(strKey);
    return it == m_map.end() ? nullptr : it->second.get();
}

void ParseSpotRecord(std::string_view strText, CDXSpotRecord& r)
{
    r = CDXSpotRecord();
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
            if (value.is_number_integer()) {
                const std::int64_t n = value.get<std::int64_t>();
                nInt = static_cast<int>(std::clamp<std::int64_t>(n, INT32_MIN, INT32_MAX));
                if (!value.is_number_unsigned() && n >= 0) nU64 = static_cast<std::uint64_t>(n);
            } else if (!value.is_string())
                continue; // fraction, boolean, array, object, null
            const std::string_view sv(strName);
            auto two = [&](const char* psz) { return sv.size() >= 2 && sv[0] == psz[0] && sv[1] == psz[1]; };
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
    r.szRxLocator[8] = 0;
    r.szTxLocator[8] = 0;
    if (IsValidLocator(r.szRxLocator) && IsValidLocator(r.szTxLocator)) {
        LocatorToLatLon(std::string_view(r.szRxLocator), &r.dRxLat, &r.dRxLon);
        LocatorToLatLon(std::string_view(r.szTxLocator), &r.dTxLat, &r.dTxLon);
        r.bValid = true;
    } else
        DebugLine(std::string("DX Spots Invalid locator, either [") + r.szRxLocator + "] or [" + r.szTxLocator + "]");
    if (j.is_discarded())
        DebugLine("DX Spots MQTT message, failed to parse " + std::to_string(strText.size()) + " chars, " +
                  std::string(strText));
    if (!r.bValid) return;
    if (r.dRxLat != r.dTxLat || r.dRxLon != r.dTxLon) {
        const geo::CBearingDistance bd = GreatCircle({r.dRxLat, r.dRxLon}, {r.dTxLat, r.dTxLon});
        r.dBearing = bd.dBearingDeg;
        r.dDistance = bd.dDistanceKm;
    }
    if (!std::isfinite(r.dBearing) || !std::isfinite(r.dDistance)) {
        DebugLine(std::string("DX Spots Invalid locators([") + r.szRxLocator + "], [" + r.szTxLocator +
                  "]) bearing & distance are invalid");
        r.bValid = false;
    }
}

std::string SpotPathKey(const CDXSpotRecord& r, int nPoints)
{
    return std::string(r.szRxLocator) + "-" + r.szTxLocator + "-" + std::to_string(nPoints);
}

void ParseOneSpot(const char* pszText, CDXSpotRecord& r, CSpotPathBuffer& buffer, CDXSpotPathCache& cache,
                  std::mutex& csCache, int& nParsed, std::int64_t tNow)
{
    buffer.bReady = false;
    ParseSpotRecord(pszText ? std::string_view(pszText) : std::string_view(), r);
    if (!r.bValid) return;
    // One point every 10 km plus one; a half-circumference is about 20,000 km.
    const int n = static_cast<int>(std::min(r.dDistance, 25000.0) / 10.0 + 1.0);
    buffer.Reserve(n);
    const std::string strKey = SpotPathKey(r, n);
    const CDXSpotPathCache::CEntry* pHit = nullptr;
    {
        std::lock_guard lock(csCache);
        const auto it = cache.m_map.find(strKey);
        if (it != cache.m_map.end() && static_cast<int>(it->second->afLon.size()) == n) {
            pHit = it->second.get();
            ++it->second->nUses;
            it->second->tLastUsed = tNow;
        }
    }
    if (pHit) {
        std::copy_n(pHit->afLon.data(), n, buffer.afLon.data());
        std::copy_n(pHit->afLat.data(), n, buffer.afLat.data());
    } else {
        for (int i = 0; i < n - 1; ++i)
            buffer.afDist[i] = static_cast<float>(10.0 * i);
        buffer.afDist[n - 1] = static_cast<float>(r.dDistance);
        CalcPathPoints(buffer.afDist.data(), n, buffer.afLat.data(), buffer.afLon.data(), r.dRxLat, r.dRxLon,
                       r.dBearing);
        auto pEntry = std::make_unique<CDXSpotPathCache::CEntry>();
        pEntry->nUses = 1;
        pEntry->tLastUsed = tNow;
        pEntry->afLon.assign(buffer.afLon.begin(), buffer.afLon.begin() + n);
        pEntry->afLat.assign(buffer.afLat.begin(), buffer.afLat.begin() + n);
        std::lock_guard lock(csCache);
        cache.m_map.try_emplace(strKey, std::move(pEntry)); // a twin computed meanwhile: ours is freed
    }
    {
        std::lock_guard lock(csCache);
        ++nParsed;
    }
    buffer.bReady = true;
}

int ParseSpotsParallel(const char* const* apTexts, int nSpots, CDXSpotRecord* pRecords, CSpotPathBuffer* pBuffers,
                       CDXSpotPathCache& cache, std::int64_t tNow, const int* anIndexes)
{
    std::mutex csCache;
    int nParsed = 0;
    // A spot's path is up to 2,500 points of spherical trigonometry: a few
    // dozen spots already pay for the team.
    const int nThreads = gfx::ParallelThreads(static_cast<size_t>(std::max(nSpots, 0)), 32);
#pragma omp parallel num_threads(nThreads) if (nThreads > 1)
    {
        const int t = omp_get_thread_num();
        const int T = omp_get_num_threads();
        for (int n = t; n < nSpots; n += T) {
            const int i = anIndexes ? anIndexes[n] : n;
            ParseOneSpot(apTexts[i], pRecords[i], pBuffers[i], cache, csCache, nParsed, tNow);
        }
    }
    return nParsed;
}
