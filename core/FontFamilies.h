#pragma once
// The family list of the clock font dialog and how a stored name finds its
// entry. Pure; any thread.
#include <string>
#include <vector>

// The system's families and the program's own ones in one list, sorted
// ascending without regard to case (names that differ only in case keep
// their order); a name listed twice the same way is kept once.
std::vector<std::string> MakeFontFamilyList(std::vector<std::string> astrSystem,
                                            const std::vector<std::string>& astrPrivate);

// The family the clock uses when none was chosen.
inline constexpr const char* kDefaultClockFamily = "Consolas";

// The entry to select for a stored name: the default family when the name is
// empty; an entry equal to it without regard to case; else the first entry
// that begins with it; else the first that begins with the default family.
// strDefault: the default family as installed (the one "Consolas" falls back
// to where it is missing). -1: none.
int FindFontFamilyEntry(const std::vector<std::string>& astrFamilies, const std::string& strName,
                        const std::string& strDefault = kDefaultClockFamily);
