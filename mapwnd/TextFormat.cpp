/*
 * Picks the font family for a text format from a comma-separated list. SplitFamilies breaks the
 * list apart, GenericFamilyFor names the fallback face, and CreateTextFormat takes the first name
 * accepted by the collection that the list's start selects. When none is accepted the format keeps
 * the first name, and DSEG or private names are rendered through the generic face.
 */
#include "mapwnd/TextFormat.h"

#include "mapwnd/PrivateFonts.h"

#include <string>
#include <vector>

namespace {

// Only s is folded to upper case, so each prefix passed must already be upper case; "Courier New"
// matches "COURIER".
bool StartsWithNoCase(std::string_view s, std::string_view prefix)
{
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = s[i];
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        if (c != prefix[i]) return false;
    }
    return true;
}

// Names stay as written, blanks after commas included; ",," or a trailing comma yields empty
// names, an empty list none.
std::vector<std::string_view> SplitFamilies(std::string_view sv)
{
    std::vector<std::string_view> names;
    if (sv.empty()) return names;
    size_t start = 0;
    for (;;) {
        const size_t comma = sv.find(',', start);
        names.push_back(sv.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return names;
}

} // namespace

const char* GenericFamilyFor(std::string_view svFamilies)
{
    for (std::string_view name : SplitFamilies(svFamilies)) {
        // The search slides over every position, so " Courier New" with the blank left by the
        // split still matches "COURIER", and "Lucida console" matches "LUCIDA CONSOLE".
        for (std::string_view mono : {"CONSOLAS", "COURIER", "LUCIDA CONSOLE", "MONO", "DSEG"})
            for (size_t i = 0; i + mono.size() <= name.size(); ++i)
                if (StartsWithNoCase(name.substr(i), mono)) return "monospace";
    }
    return "sans-serif";
}

std::unique_ptr<gfx::CTextFormat> CreateTextFormat(std::string_view svFamilies, float fSize, int nWeight,
                                                   gfx::FontStyle style, int nStretch)
{
    const std::vector<std::string_view> names = SplitFamilies(svFamilies);
    const std::string strGeneric = GenericFamilyFor(svFamilies);
    // Only the start of the whole list decides the collection (case-sensitive).
    const bool bPrivate = svFamilies.substr(0, 4) == "DSEG";
    const std::shared_ptr<const CFontCollection> pOwn = GetPrivateFontCollection();
    for (std::string_view name : names) {
        bool bAccepted = false;
        // A private list accepts only families of the private collection; any other list accepts a
        // name only if it is not DSEG, not private and present among the system fonts.
        if (bPrivate)
            bAccepted = pOwn && pOwn->HasFamily(name);
        else
            bAccepted =
                !StartsWithNoCase(name, "DSEG") && !(pOwn && pOwn->HasFamily(name)) && gfx::FontFamilyExists(name);
        if (bAccepted)
            return std::make_unique<gfx::CTextFormat>(std::string(name), fSize, nWeight, style, nStretch, strGeneric);
    }
    // Nothing accepted: the first name (or none) from the system fonts.
    std::string strFirst = names.empty() ? std::string() : std::string(names.front());
    auto pFormat = std::make_unique<gfx::CTextFormat>(strFirst, fSize, nWeight, style, nStretch, strGeneric);
    // The system fonts have no DSEG family (nor the private ones): keep the
    // reported name, but let fontconfig go straight to the generic face.
    if (StartsWithNoCase(strFirst, "DSEG") || (pOwn && pOwn->HasFamily(strFirst)))
        pFormat->SetRenderFamilies(strGeneric);
    return pFormat;
}
