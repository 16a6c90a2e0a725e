/*
 * Judges each received spot text and keeps the accepted ones in a fixed ring of equal-sized text
 * and key slots, with their times and FT flags in parallel arrays. CheckSpotMessage parses the
 * text once and returns a verdict plus the fields that build the key. The caller passes only
 * Stored verdicts to Store. GetSpots walks the ring newest-first under the same lock, so it never
 * sees a half-written slot. The big text and key buffers exist only between the first Store and
 * the next Reset.
 */
#include "feeds/DXSpotStore.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <unordered_set>

#include <nlohmann/json.hpp>

std::atomic<std::int64_t> g_nDXSpotsSession{0};
std::atomic<std::int64_t> g_nDXSpotsPending{0};
std::atomic<std::int64_t> g_nDXSpotsTotal{0};
std::atomic<int> g_nDXSpotsSinceSubscribe{0};
std::recursive_mutex g_csLastSpot;
double g_timeLastSpot = 0;

double GetLastSpotTime()
{
    std::lock_guard lock(g_csLastSpot);
    return g_timeLastSpot;
}

namespace {

bool AllDigits(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool AllLetters(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

// The text is cut to kSlotLength - 1 bytes and the rest of the slot is zero-filled, so every slot
// ends in a terminator. A 300-byte text keeps bytes 0..254, and byte 255 is 0. The key read in
// GetSpots relies on this terminator.
void CopySlot(std::vector<char>& buffer, int nSlot, std::string_view str)
{
    char* p = buffer.data() + static_cast<std::size_t>(nSlot) * CDXSpotStore::kSlotLength;
    const std::size_t n = std::min<std::size_t>(str.size(), CDXSpotStore::kSlotLength - 1);
    std::memcpy(p, str.data(), n);
    std::memset(p + n, 0, CDXSpotStore::kSlotLength - n);
}

} // namespace

std::string CSpotCheck::GetKey() const
{
    // The fields may already be cut to kSpotFieldMax, so two spots that differ only past character
    // 62 share a key.
    return strTxCall + "-" + strTxSquare + "-" + strRxCall + "-" + strRxSquare;
}

CSpotCheck CheckSpotMessage(std::string_view strText)
{
    CSpotCheck check;
    // Parsing with exceptions off yields a discarded value on bad JSON instead of throwing.
    const nlohmann::json j = nlohmann::json::parse(strText.begin(), strText.end(), nullptr, false, false);
    check.bParsed = !j.is_discarded();
    // A parsed scalar counts as one member, so it ends as Members, not ParseFailed. An unparsed
    // text keeps nMembers at 0.
    if (check.bParsed) check.nMembers = (j.is_object() || j.is_array()) ? static_cast<int>(j.size()) : 1;
    bool bLong = false;
    if (j.is_object()) {
        auto text = [&](const char* pszName, std::string& strOut) {
            const auto it = j.find(pszName);
            if (it != j.end() && it->is_string()) {
                strOut = it->get_ref<const std::string&>();
                // An over-long field is cut and flagged, but LongField is reported only if the
                // member, sender and empty-field checks pass first.
                if (strOut.size() > kSpotFieldMax) {
                    bLong = true;
                    strOut.resize(kSpotFieldMax);
                }
            }
        };
        text("sc", check.strTxCall);
        text("sl", check.strTxSquare);
        text("rc", check.strRxCall);
        text("rl", check.strRxSquare);
        const auto t = j.find("t");
        if (t != j.end() && t->is_number_integer() && !t->is_number_float()) {
            if (t->is_number_unsigned())
                check.tSpot = static_cast<std::int64_t>(std::min<std::uint64_t>(t->get<std::uint64_t>(), INT64_MAX));
            else if (t->get<std::int64_t>() >= 0)
                check.tSpot = t->get<std::int64_t>();
        }
        const auto md = j.find("md");
        if (md != j.end() && md->is_string()) {
            const std::string& strMode = md->get_ref<const std::string&>();
            // The test is case-sensitive: "ft8" does not count as FT.
            check.bFT = strMode.size() >= 2 && strMode[0] == 'F' && strMode[1] == 'T';
        }
    }
    using E = CSpotCheck::EResult;
    // The order of these checks decides which verdict a text with several faults gets.
    if (check.nMembers != 13) {
        check.eResult = check.bParsed ? E::Members : E::ParseFailed;
        return check;
    }
    const std::string& sc = check.strTxCall;
    // For example "123AB" or "ABCD1" is rejected, while "K1ABC" passes. A call shorter than three
    // characters skips this test.
    if (sc.size() >= 3 &&
        (AllDigits(std::string_view(sc).substr(0, 3)) || AllLetters(std::string_view(sc).substr(0, 3)))) {
        check.eResult = E::BadSender;
        return check;
    }
    const std::pair<const std::string*, const char*> aFields[] = {
        {&check.strTxCall, "TX Callsign"},
        {&check.strTxSquare, "TX Square"},
        {&check.strRxCall, "RX Callsign"},
        {&check.strRxSquare, "RX Square"},
    };
    for (const auto& [pstr, pszLabel] : aFields)
        if (pstr->empty()) check.astrEmptyFields.emplace_back(pszLabel);
    if (!check.astrEmptyFields.empty()) {
        check.eResult = E::EmptyField;
        return check;
    }
    if (bLong) {
        check.eResult = E::LongField;
        return check;
    }
    if (check.strRxCall == check.strTxCall && check.strRxSquare == check.strTxSquare)
        check.eResult = E::SelfSpot;
    else if (strText.size() + 1 >= static_cast<std::size_t>(CDXSpotStore::kSlotLength))
        check.eResult = E::TooLong;
    else
        check.eResult = E::Stored;
    return check;
}

CDXSpotStore::CDXSpotStore() : m_times(kSlots, 0), m_abFT(kSlots, 0)
{
    // The texts and keys (10 MB) are made with the first spot: without a
    // feed they are never needed.
}

void CDXSpotStore::Reset()
{
    std::lock_guard lock(m_cs);
    // Empty buffers make the next Store allocate them again, zeroed.
    m_texts = {};
    m_keys = {};
    std::fill(m_times.begin(), m_times.end(), 0);
    std::fill(m_abFT.begin(), m_abFT.end(), 0);
    // A head of -1 is what GetSpots takes as an empty ring.
    m_nHead = -1;
    m_nLongest = 0;
    m_nStored = 0;
}

void CDXSpotStore::Store(std::string_view strText, const std::string& strKey, std::int64_t tSpot, bool bFT)
{
    std::lock_guard lock(m_cs);
    // This records the longest text offered, capped at the slot length.
    m_nLongest = std::max(m_nLongest, static_cast<int>(std::min<std::size_t>(strText.size(), kSlotLength)));
    // The running number wraps within the int range rather than overflowing.
    m_nHead = (m_nHead >= INT32_MAX - kSlots) ? (m_nHead % kSlots) + kSlots : m_nHead + 1;
    ++m_nStored;
    const int nSlot = m_nHead % kSlots;
    // This is the lazy allocation the constructor defers, also used after a Reset.
    if (m_texts.empty()) {
        m_texts.assign(static_cast<std::size_t>(kSlots) * kSlotLength, 0);
        m_keys.assign(static_cast<std::size_t>(kSlots) * kSlotLength, 0);
    }
    CopySlot(m_texts, nSlot, strText);
    CopySlot(m_keys, nSlot, strKey);
    m_times[nSlot] = tSpot;
    m_abFT[nSlot] = bFT ? 1 : 0;
}

int CDXSpotStore::GetSpots(char* const* apBuffers, int nCount, int nCopyLength, bool bHideFT, int nMaxAge,
                           int nMaxSpots, std::int64_t tNow) const
{
    std::lock_guard lock(m_cs);
    if (m_nHead < 0 || nCount <= 0) return 0;
    // m_nStored keeps counting past kSlots, so it is capped before the walk. The limit takes the
    // smallest of the request, the setting and what exists: nCount 500, nMaxSpots 100 and 30
    // stored give 30.
    const std::int64_t nVisit = std::min<std::int64_t>({nCount, m_nStored, kSlots});
    const std::int64_t nLimit = std::min<std::int64_t>({nCount, nMaxSpots, m_nStored});
    if (nLimit <= 0) return 0;
    // Any bytes the caller asks for beyond the slot are zero-filled after the memcpy.
    const int nCopy = std::clamp(nCopyLength, 0, static_cast<int>(kSlotLength));
    std::unordered_set<std::string> keys(9973);
    int nSlot = m_nHead % kSlots;
    int nCopied = 0;
    for (std::int64_t nVisited = 0; nVisited < nVisit && nCopied < nLimit; ++nVisited) {
        const int nThis = nSlot;
        // The walk goes backwards and wraps from slot 0 to the last slot.
        nSlot = (nSlot == 0) ? kSlots - 1 : nSlot - 1;
        // A spot without a time has tSpot 0, so at any present tNow it is older than the limit.
        if (tNow - m_times[nThis] > nMaxAge) continue;
        std::string strKey(m_keys.data() + static_cast<std::size_t>(nThis) * kSlotLength);
        for (char& c : strKey)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // The key is claimed before the FT test, so a hidden FT spot still suppresses older spots
        // with the same key.
        if (!keys.insert(std::move(strKey)).second) continue;
        if (bHideFT && m_abFT[nThis]) continue;
        // Because the slot is zero-padded, a copy longer than the text carries its terminator.
        std::memcpy(apBuffers[nCopied], m_texts.data() + static_cast<std::size_t>(nThis) * kSlotLength,
                    static_cast<std::size_t>(nCopy));
        if (nCopyLength > nCopy)
            std::memset(apBuffers[nCopied] + nCopy, 0, static_cast<std::size_t>(nCopyLength - nCopy));
        ++nCopied;
    }
    return nCopied;
}

int CDXSpotStore::GetHead() const
{
    std::lock_guard lock(m_cs);
    return m_nHead;
}

int CDXSpotStore::GetLongest() const
{
    std::lock_guard lock(m_cs);
    return m_nLongest;
}

std::int64_t CDXSpotStore::GetStoredCount() const
{
    std::lock_guard lock(m_cs);
    return m_nStored;
}
