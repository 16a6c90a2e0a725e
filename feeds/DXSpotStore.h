#pragma once
// The spot store: a fixed ring of the newest 20,000 accepted DX-spot messages
// (the raw JSON text, a de-duplication key and the spot time), and the checks
// that decide which MQTT messages get in.
//
// Threads: CheckSpotMessage is a pure function. Store and Reset run on the
// "DX Spots" worker, GetSpots on the UI thread; every access to the ring is
// made under the store's own lock, which GetSpots holds for its whole walk.
// The walk parses no JSON: whether a spot is an FT mode is decided once, when
// it is stored. Nothing here throws on bad input or allocates after
// construction except the key set of GetSpots.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// The verdict on one message text.
struct CSpotCheck {
    enum class EResult {
        Stored,      // valid: goes into the ring
        Members,     // not exactly 13 members (or not parsed)
        BadSender,   // first three characters of "sc" all digits or all letters
        EmptyField,  // "sc", "sl", "rc" or "rl" empty (or not a string)
        LongField,   // one of them longer than the record field (62 characters)
        ParseFailed, // not JSON
        SelfSpot,    // receiver equals sender (call and square, case-sensitive)
        TooLong,     // text of 255 bytes or more
    };
    EResult eResult = EResult::Members;
    bool bParsed = false;
    int nMembers = 0;
    std::string strTxCall, strTxSquare, strRxCall, strRxSquare;
    std::int64_t tSpot = 0;                   // "t"; 0 when absent or not a non-negative integer
    bool bFT = false;                         // "md" begins with "FT"
    std::vector<std::string> astrEmptyFields; // labels of the empty fields, in order
    std::string GetKey() const;               // "sc-sl-rc-rl"
};

// Checks one message text (bytes as received).
CSpotCheck CheckSpotMessage(std::string_view strText);

// The longest call or locator value a spot may carry.
constexpr std::size_t kSpotFieldMax = 62;

class CDXSpotStore {
public:
    static constexpr int kSlots = 20000;
    static constexpr int kSlotLength = 256; // text + terminator

    CDXSpotStore();
    CDXSpotStore(const CDXSpotStore&) = delete;
    CDXSpotStore& operator=(const CDXSpotStore&) = delete;

    // Empties the ring.
    void Reset();
    // Stores one accepted spot over the oldest once the ring is full. The
    // text must be shorter than kSlotLength (CheckSpotMessage ensures it).
    void Store(std::string_view strText, const std::string& strKey, std::int64_t tSpot, bool bFT);

    // Copies the texts of up to min(nCount, nMaxSpots) live spots, newest
    // first, nCopyLength bytes each (text and zero padding), into apBuffers:
    // spots older than nMaxAge seconds at tNow are skipped (a spot without a
    // time too), so is every spot whose key (case ignored) a newer spot has
    // already claimed, and with bHideFT every FT-mode spot (its key stays
    // claimed). Returns the number copied.
    int GetSpots(char* const* apBuffers, int nCount, int nCopyLength, bool bHideFT, int nMaxAge, int nMaxSpots,
                 std::int64_t tNow) const;

    int GetHead() const;
    int GetLongest() const;
    std::int64_t GetStoredCount() const;

private:
    mutable std::recursive_mutex m_cs;
    int m_nHead = -1;
    int m_nLongest = 0;
    std::int64_t m_nStored = 0;
    std::vector<char> m_texts; // kSlots x kSlotLength, or empty before the first spot
    std::vector<char> m_keys;  // kSlots x kSlotLength, or empty before the first spot
    std::vector<std::int64_t> m_times;
    std::vector<std::uint8_t> m_abFT;
};

// Spot counters, written by the "DX Spots" worker only, read by the UI.
extern std::atomic<std::int64_t> g_nDXSpotsSession; // messages handled in this run
extern std::atomic<std::int64_t> g_nDXSpotsPending; // not yet added to the stored total
extern std::atomic<std::int64_t> g_nDXSpotsTotal;   // the all-time total as last read or written
extern std::atomic<int> g_nDXSpotsSinceSubscribe;   // messages since the last connect or subscribe
// When the last message was handled (seconds since 1970 with milliseconds;
// 0 after a subscribe), guarded by g_csLastSpot.
extern std::recursive_mutex g_csLastSpot;
extern double g_timeLastSpot;
double GetLastSpotTime();
