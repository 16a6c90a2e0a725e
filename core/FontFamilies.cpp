/*
 * Merges font family names into one list sorted without regard to case and finds the entry that a
 * stored name selects. Every comparison lowers each character with std::tolower.
 */
#include "core/FontFamilies.h"

#include <algorithm>
#include <cctype>

namespace {

char Lower(char ch)
{
    return static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
}

bool LessNoCase(const std::string& a, const std::string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return Lower(x) < Lower(y); });
}

bool EqualNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

bool StartsWithNoCase(const std::string& str, const std::string& strPrefix)
{
    return str.size() >= strPrefix.size() && EqualNoCase(str.substr(0, strPrefix.size()), strPrefix);
}

int FindPrefix(const std::vector<std::string>& astr, const std::string& strPrefix)
{
    for (size_t i = 0; i < astr.size(); ++i)
        if (StartsWithNoCase(astr[i], strPrefix)) return static_cast<int>(i);
    return -1;
}

} // namespace

std::vector<std::string> MakeFontFamilyList(std::vector<std::string> astrSystem,
                                            const std::vector<std::string>& astrPrivate)
{
    astrSystem.insert(astrSystem.end(), astrPrivate.begin(), astrPrivate.end());
    // Sorting exactly first lets unique drop only names repeated with the same case. The stable
    // case-free sort then keeps "Arial" before "arial", in the order the exact sort gave them.
    std::sort(astrSystem.begin(), astrSystem.end());
    astrSystem.erase(std::unique(astrSystem.begin(), astrSystem.end()), astrSystem.end());
    std::stable_sort(astrSystem.begin(), astrSystem.end(), LessNoCase);
    return astrSystem;
}

int FindFontFamilyEntry(const std::vector<std::string>& astrFamilies, const std::string& strName,
                        const std::string& strDefault)
{
    // An empty name searches for the default. An exact case-free match beats a prefix match, so an
    // entry equal to the name is chosen even when an earlier entry begins with it.
    const std::string& strWanted = strName.empty() ? strDefault : strName;
    for (size_t i = 0; i < astrFamilies.size(); ++i)
        if (EqualNoCase(astrFamilies[i], strWanted)) return static_cast<int>(i);
    const int n = FindPrefix(astrFamilies, strWanted);
    // When neither match exists, the first entry beginning with strDefault is used, else -1.
    return n >= 0 ? n : FindPrefix(astrFamilies, strDefault);
}
