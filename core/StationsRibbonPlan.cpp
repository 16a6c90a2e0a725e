/*
 * Builds the layout of the Stations ribbon from a title-sorted station list. Each title is reduced
 * to its upper-cased first character and then to one of seven groups, and every group that has
 * stations gets a panel. In button form every station becomes a button in its group's panel. In
 * menu form, each run of titles sharing a first character becomes one letter button that holds the
 * station items as its menu. Station command ids follow the list index, and letter ids are handed
 * out in the order the buttons are made.
 */
#include "core/StationsRibbonPlan.h"

#include <algorithm>
#include <array>
#include <cwctype>

#include "core/MyString.h"

namespace {

// One group: its label and the inclusive range of initials it takes; the "Other" entry has no
// range and is reached only as GroupOf's fallback.
struct SGroup {
    const char* pszLabel;
    char32_t chFirst;
    char32_t chLast;
};
constexpr std::array<SGroup, kStationGroupCount> kGroups = {{
    {"0 - 9", U'0', U'9'},
    {"A - F", U'A', U'F'},
    {"G - K", U'G', U'K'},
    {"L - P", U'L', U'P'},
    {"Q - U", U'Q', U'U'},
    {"V - Z", U'V', U'Z'},
    {"Other", 0, 0},
}};
// Caps the planned stations so that kStationCommandFirst + i stays within
// kStationCommandFirst..kStationCommandLast.
constexpr int kMaxButtons = 9999;

// The first character of a UTF-8 text, upper-cased; 0 for an empty text.
char32_t Initial(const std::string& str)
{
    if (str.empty()) return 0;
    // Four bytes are enough for any single UTF-8 character, so only the start of the title is
    // converted.
    const std::u16string s16 = Utf8ToUtf16(str.substr(0, 4));
    if (s16.empty()) return 0;
    char32_t c = s16[0];
    // A high surrogate followed by a low one is joined into one code point, e.g. units 0xD800,
    // 0xDC00 give 0x10000.
    if (c >= 0xD800 && c < 0xDC00 && s16.size() > 1) c = 0x10000 + ((c - 0xD800) << 10) + (s16[1] - 0xDC00);
    return static_cast<char32_t>(std::towupper(static_cast<wint_t>(c)));
}

int GroupOf(char32_t c)
{
    // Tests the six ranges in order; any other character, including 0 from an empty title, falls
    // to the last group, "Other".
    for (int g = 0; g < kStationGroupCount - 1; ++g)
        if (c >= kGroups[static_cast<size_t>(g)].chFirst && c <= kGroups[static_cast<size_t>(g)].chLast) return g;
    return kStationGroupCount - 1;
}

} // namespace

const char* StationGroupLabel(int nGroup)
{
    return nGroup >= 0 && nGroup < kStationGroupCount ? kGroups[static_cast<size_t>(nGroup)].pszLabel : "";
}

int StationGroupOf(const std::string& strTitle)
{
    return GroupOf(Initial(strTitle));
}

std::string StationTitleInitial(const std::string& strTitle)
{
    std::string str;
    if (const char32_t c = Initial(strTitle)) AppendUtf8(str, c);
    return str;
}

SStationsRibbonPlan PlanStationsRibbon(const CStationList& sorted)
{
    SStationsRibbonPlan plan;
    const int nCount = static_cast<int>(std::min<size_t>(sorted.GetSize(), kMaxButtons));
    std::array<int, kStationGroupCount> anCount{};
    std::vector<int> anGroup(static_cast<size_t>(nCount));
    for (int i = 0; i < nCount; ++i) {
        anGroup[static_cast<size_t>(i)] = StationGroupOf(sorted[static_cast<size_t>(i)].m_strTitle);
        ++anCount[static_cast<size_t>(anGroup[static_cast<size_t>(i)])];
    }
    std::array<int, kStationGroupCount> anPanel{};
    anPanel.fill(-1);
    // The 100-station test uses the full list size, not the capped nCount.
    bool bBig = sorted.GetSize() >= 100;
    for (int g = 0; g < kStationGroupCount; ++g) {
        if (anCount[static_cast<size_t>(g)] > 24) bBig = true;
        if (anCount[static_cast<size_t>(g)] > 0) {
            // anPanel maps a group to its panel index, or -1 if empty; every station's group has a
            // count, so lookups through anGroup always find a panel.
            anPanel[static_cast<size_t>(g)] = static_cast<int>(plan.aPanels.size());
            plan.aPanels.push_back({g, StationGroupLabel(g), {}});
        }
    }
    plan.bMenuForm = bBig;
    auto stationItem = [&](int i) {
        const std::string& strTitle = sorted[static_cast<size_t>(i)].m_strTitle;
        return SStationsRibbonItem{
            kStationCommandFirst + i, strTitle, "Select " + strTitle + " as the centre of the map", {}};
    };
    if (!plan.bMenuForm) {
        // In button form a station with an empty title still gets a button, in the "Other" panel.
        for (int i = 0; i < nCount; ++i)
            plan.aPanels[static_cast<size_t>(anPanel[static_cast<size_t>(anGroup[static_cast<size_t>(i)])])]
                .aItems.push_back(stationItem(i));
        return plan;
    }
    int nNextLetter = kStationLetterFirst;
    std::string strLast;
    // Points into a panel's item vector; the only push into such a vector is the one that resets
    // pLetter right after, so it never dangles.
    SStationsRibbonItem* pLetter = nullptr;
    for (int i = 0; i < nCount; ++i) {
        const std::string& strTitle = sorted[static_cast<size_t>(i)].m_strTitle;
        if (strTitle.empty()) continue;
        const std::string strInitial = StationTitleInitial(strTitle);
        // Adjacent titles with the same initial share one letter button, e.g. "Alpha", "Avon",
        // "Bath" give A (two entries) then B; an initial that returns after another opens a new
        // button.
        if (!pLetter || strInitial != strLast) {
            auto& items =
                plan.aPanels[static_cast<size_t>(anPanel[static_cast<size_t>(anGroup[static_cast<size_t>(i)])])].aItems;
            items.push_back({nNextLetter++, strInitial, {}, {}});
            pLetter = &items.back();
            strLast = strInitial;
        }
        pLetter->aMenu.push_back(stationItem(i));
    }
    // A group of titleless stations only has nothing to show.
    std::erase_if(plan.aPanels, [](const SStationsRibbonPanel& p) { return p.aItems.empty(); });
    return plan;
}
