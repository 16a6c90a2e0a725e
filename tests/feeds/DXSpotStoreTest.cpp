// The checks every spot message passes before it is stored, and the ring:
// newest first, limits, age, case-blind de-duplication, FT hiding, wrap.
#include <gtest/gtest.h>

#include <vector>

#include "feeds/DXSpotStore.h"
#include "SpotMessages.h"

using spottest::Padded;
using spottest::SSpot;
using E = CSpotCheck::EResult;

namespace {

// Buffers as the map layer has them.
struct SBuffers {
    // Makes one block of n 256-byte slots plus a pointer to each, the layout GetSpots writes into.
    // The multiply is done in size_t.
    explicit SBuffers(int n) : m_data(static_cast<std::size_t>(n) * 256), m_ap(n)
    {
        for (int i = 0; i < n; ++i)
            m_ap[i] = m_data.data() + static_cast<std::size_t>(i) * 256;
    }
    // Reads the slot up to its first NUL, i.e. the text GetSpots wrote there.
    std::string Text(int i) const { return m_ap[i]; }
    std::vector<char> m_data;
    std::vector<char*> m_ap;
};

// Stores the spot only after it passes CheckSpotMessage, using the key, time and FT flag that the
// check derived.
void StoreChecked(CDXSpotStore& store, const std::string& strText)
{
    const CSpotCheck check = CheckSpotMessage(strText);
    ASSERT_EQ(check.eResult, E::Stored) << strText;
    store.Store(strText, check.GetKey(), check.tSpot, check.bFT);
}

} // namespace

TEST(DXSpotCheck, Verdicts)
{
    // Serialises a default SSpot after the lambda has changed one or more fields.
    auto with = [](auto f) {
        SSpot s;
        f(s);
        return s.Json();
    };
    struct Case {
        const char* pszName;
        std::string strText;
        E eResult;
    };
    // The expected member count is 13, so 12 or 14 give Members. An array of 13 gets past the
    // count but fails as EmptyField. A sender call fails when its first three characters are all
    // digits or all letters.
    const Case aCases[] = {
        {"valid", SSpot().Json(), E::Stored},
        {"12 members", with([](SSpot& s) { s.strOmit = "sq"; }), E::Members},
        {"14 members", with([](SSpot& s) { s.strExtra = ",\"x\":1"; }), E::Members},
        {"array of 13", "[1,2,3,4,5,6,7,8,9,10,11,12,13]", E::EmptyField},
        {"not json", "{\"sc\":", E::ParseFailed},
        {"empty", "", E::ParseFailed},
        {"three digits", with([](SSpot& s) { s.sc = "123AB"; }), E::BadSender},
        {"three letters", with([](SSpot& s) { s.sc = "ABC1"; }), E::BadSender},
        {"two letters and a digit", with([](SSpot& s) { s.sc = "AB1CD"; }), E::Stored},
        {"digit among the first three", with([](SSpot& s) { s.sc = "A1B"; }), E::Stored},
        {"two characters", with([](SSpot& s) { s.sc = "AB"; }), E::Stored},
        {"sl a number", with([](SSpot& s) { s.strSlJson = "0"; }), E::EmptyField},
        {"empty rc", with([](SSpot& s) { s.rc = ""; }), E::EmptyField},
        {"63-character call", with([](SSpot& s) { s.rc = "K1" + std::string(61, 'X'); }), E::LongField},
        {"self-spot", with([](SSpot& s) {
             // A self-spot needs both the call and the square to match exactly; the next case
             // shows that the comparison is case-sensitive.
             s.rc = s.sc;
             s.rl = s.sl;
         }),
         E::SelfSpot},
        {"self-spot other case", with([](SSpot& s) {
             s.rc = "dl1abc";
             s.rl = s.sl;
         }),
         E::Stored},
        {"254 bytes", Padded(SSpot(), 254), E::Stored},
        {"255 bytes", Padded(SSpot(), 255), E::TooLong},
    };
    for (const Case& c : aCases)
        EXPECT_EQ(CheckSpotMessage(c.strText).eResult, c.eResult) << c.pszName << ": " << c.strText;

    // Empty fields are named in order, TX square before RX square.
    const CSpotCheck check = CheckSpotMessage(with([](SSpot& s) {
        s.strSlJson = "0";
        s.rl = "";
    }));
    EXPECT_EQ(check.astrEmptyFields, (std::vector<std::string>{"TX Square", "RX Square"}));
    // The key joins sender call, sender square, receiver call and receiver square with '-'.
    EXPECT_EQ(CheckSpotMessage(SSpot().Json()).GetKey(), "DL1ABC-JO31-K1XYZ-FN42");
    EXPECT_TRUE(CheckSpotMessage(SSpot().Json()).bFT);
    EXPECT_FALSE(CheckSpotMessage(with([](SSpot& s) { s.md = "FST4"; })).bFT);
    EXPECT_FALSE(CheckSpotMessage(with([](SSpot& s) { s.md = "F"; })).bFT);
    // A negative time is read as 0.
    EXPECT_EQ(CheckSpotMessage(with([](SSpot& s) { s.t = -5; })).tSpot, 0);
}

TEST(DXSpotStore, NewestFirstWithinLimitsAgeAndCaseBlindKeys)
{
    CDXSpotStore store;
    SBuffers buffers(20000);
    // Arguments: slots, slot count, slot size, hide FT, maximum age in seconds, limit, current
    // time.
    EXPECT_EQ(store.GetSpots(buffers.m_ap.data(), 20000, 256, false, 3600, 100, 1765000000), 0);

    SSpot old;
    old.sc = "G4OLD";
    // At tNow the age is 4010 s, beyond the 3600 s window.
    old.t = 1765000000 - 4000; // older than an hour
    StoreChecked(store, old.Json());
    SSpot a;
    a.md = "CW";
    StoreChecked(store, a.Json());
    SSpot aLower = a; // the same stations in other case, newer
    aLower.sc = "dl1abc";
    aLower.rl = "fn42";
    // Its key matches that of a regardless of case, so this newer spot replaces a in the results.
    StoreChecked(store, aLower.Json());
    SSpot ft;
    ft.sc = "F5FT";
    StoreChecked(store, ft.Json());
    SSpot fst;
    fst.sc = "F5FST";
    fst.md = "FST4";
    StoreChecked(store, fst.Json());
    const std::int64_t tNow = 1765000000 + 10;

    // old is too old, and a is shadowed by aLower, leaving fst, ft and aLower, newest first.
    ASSERT_EQ(store.GetSpots(buffers.m_ap.data(), 20000, 256, false, 3600, 100, tNow), 3);
    EXPECT_EQ(buffers.Text(0), fst.Json());
    EXPECT_EQ(buffers.Text(1), ft.Json());
    EXPECT_EQ(buffers.Text(2), aLower.Json());

    // Hiding FT removes only ft; fst (FST4) and aLower (CW) are not FT.
    ASSERT_EQ(store.GetSpots(buffers.m_ap.data(), 20000, 256, true, 3600, 100, tNow), 2);
    EXPECT_EQ(buffers.Text(0), fst.Json());
    EXPECT_EQ(buffers.Text(1), aLower.Json());

    // The limit of 2 and the single slot each cap the count returned.
    EXPECT_EQ(store.GetSpots(buffers.m_ap.data(), 20000, 256, false, 3600, 2, tNow), 2);
    EXPECT_EQ(store.GetSpots(buffers.m_ap.data(), 1, 256, false, 3600, 100, tNow), 1);
    // A 1,000,000 s window brings old back in: 4 spots, with a still shadowed.
    EXPECT_EQ(store.GetSpots(buffers.m_ap.data(), 20000, 256, false, 1000000, 100, tNow), 4); // old one too

    store.Reset();
    EXPECT_EQ(store.GetHead(), -1);
    EXPECT_EQ(store.GetSpots(buffers.m_ap.data(), 20000, 256, false, 3600, 100, tNow), 0);
}

TEST(DXSpotStore, SpotWithoutTimeIsNeverReturned)
{
    CDXSpotStore store;
    SSpot s;
    s.t = -1; // not read: time 0
    StoreChecked(store, s.Json());
    SBuffers buffers(4);
    // With time 0, the spot's age is far beyond 3600 s.
    EXPECT_EQ(store.GetSpots(buffers.m_ap.data(), 4, 256, false, 3600, 100, 1765000000), 0);
}

TEST(DXSpotStore, TheRingOverwritesItsOldestSpot)
{
    CDXSpotStore store;
    for (int i = 0; i < CDXSpotStore::kSlots + 1; ++i) {
        SSpot s;
        s.sc = "K" + std::to_string(i);
        const std::string str = s.Json();
        // Stores directly without the check, with FT false, so no spot is hidden.
        store.Store(str, CheckSpotMessage(str).GetKey(), s.t, false);
    }
    // One spot more than kSlots has wrapped the ring: the stored count includes the spot that was
    // overwritten.
    EXPECT_EQ(store.GetHead(), CDXSpotStore::kSlots);
    EXPECT_EQ(store.GetStoredCount(), CDXSpotStore::kSlots + 1);
    SBuffers buffers(CDXSpotStore::kSlots);
    const int n = store.GetSpots(buffers.m_ap.data(), CDXSpotStore::kSlots, 256, false, 3600, 100000, 1765000000);
    ASSERT_EQ(n, CDXSpotStore::kSlots);
    // K20000, the last spot stored, comes first, and K0 was the one replaced by it.
    EXPECT_NE(buffers.Text(0).find("\"K20000\""), std::string::npos);
    EXPECT_NE(buffers.Text(n - 1).find("\"K1\""), std::string::npos); // K0 was overwritten
    // The limit of 100 caps a full ring.
    EXPECT_EQ(store.GetSpots(buffers.m_ap.data(), CDXSpotStore::kSlots, 256, false, 3600, 100, 1765000000), 100);
}
