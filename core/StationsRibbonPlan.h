#pragma once
// What the Stations ribbon shows for a station list sorted by title: after
// its two fixed panels, one panel per group of first characters that has
// stations ("0 - 9", "A - F", "G - K", "L - P", "Q - U", "V - Z", "Other"),
// holding either one button per station (fewer than 100 stations and at most
// 24 in any group) or one menu button per first character, whose menu lists
// the stations. Station button i has command 10000 + i (element i of the
// sorted list); the menu buttons take 20000, 20001, ... in order.
#include <string>
#include <vector>

#include "core/Station.h"

inline constexpr int kStationCommandFirst = 10000;
inline constexpr int kStationCommandLast = 19999;
inline constexpr int kStationLetterFirst = 20000;
inline constexpr int kStationLetterLast = 20999;
inline constexpr int kStationGroupCount = 7;

// The group label of index 0..6.
const char* StationGroupLabel(int nGroup);
// The group of a title: the first whose range holds its upper-cased first
// character; an empty title, or any other first character, is "Other" (6).
int StationGroupOf(const std::string& strTitle);
// The upper-cased first character of a title as UTF-8 ("" for an empty title).
std::string StationTitleInitial(const std::string& strTitle);

struct SStationsRibbonItem {
    int nId = 0;                            // command
    std::string strText;                    // the title, or the letter of a menu button
    std::string strTooltip;                 // "Select %s as the centre of the map"
    std::vector<SStationsRibbonItem> aMenu; // the stations of a letter button
};

struct SStationsRibbonPanel {
    int nGroup = 0;
    std::string strLabel;
    std::vector<SStationsRibbonItem> aItems;
};

struct SStationsRibbonPlan {
    bool bMenuForm = false;
    std::vector<SStationsRibbonPanel> aPanels;
};

SStationsRibbonPlan PlanStationsRibbon(const CStationList& sorted);
