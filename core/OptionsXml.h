#pragma once
// Value forms and file handling shared by the program's own XML files (the
// layout, appearance and station files): the first-character rule for flags,
// doubles at 17 significant digits without the locale, the "Created" time,
// the moving attribute lookup, and load/save with the comment header, atomic
// writes and ".bad" copies of files that fail to parse.
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <pugixml.hpp>

namespace OptionsXml {

// TRUE when the text begins with '1', 't', 'T', 'y' or 'Y'; empty or null is FALSE.
bool ReadBool(const char* psz);
inline const char* BoolText(bool b)
{
    return b ? "true" : "false";
}

// The numeric prefix of the text, as the C library's strtod reads it but
// with "." whatever the locale: leading blanks, an optional sign, a decimal
// number (or "inf"/"nan"), the rest ignored; text without a number gives 0.0
// and an overflow gives an infinity. Doubles are written with FormatDouble
// (core/Numbers.h, "%.*g" at 17).
double ParseDoublePrefix(const char* psz);

// "%d-%b-%Y %H:%M" of the local time, English month names.
std::string FormatCreated(std::time_t t);

// Finds attributes by exact name with a moving search position: each name is
// sought from the position to the end, then from the start; a match moves
// the position past it. Files in the writer's order read in one pass. The
// attributes are indexed by name once, so a lookup costs the same whatever
// the number of attributes (a large hand-made file reads in linear time).
// Copies share the index and keep their own position.
class CAttributeCursor {
public:
    explicit CAttributeCursor(pugi::xml_node node);
    // The attribute, or an empty attribute when the name is absent.
    pugi::xml_attribute Find(const char* pszName);
    // Moves the search position back to the first attribute.
    void Rewind() { m_nPos = 0; }
    // How many attributes the node holds.
    std::size_t Count() const { return m_index->attributes.size(); }

private:
    struct SIndex {
        std::vector<pugi::xml_attribute> attributes;
        // Positions of the attributes of each name, ascending.
        std::unordered_map<std::string_view, std::vector<std::size_t>> positions;
    };
    std::shared_ptr<const SIndex> m_index;
    std::size_t m_nPos = 0;
};

enum class ELoad { Missing, Bad, Loaded };

// Parses the file (UTF-8, or UTF-16 with a byte-order mark). A missing file
// gives Missing; a file that cannot be read or parsed gives Bad, with a log
// line naming pszWhat, and a user's file (bKeepBad) is renamed to
// "<name>.bad" (a folder, device or pipe is only told, see KeepBadFile).
// Shipped files are never renamed.
ELoad LoadDocument(const std::filesystem::path& path, pugi::xml_document& doc, const char* pszWhat,
                   bool bKeepBad = true);
// Keeps a file that parsed but is not one of ours as "<name>.bad", logged.
void RejectDocument(const std::filesystem::path& path, const char* pszWhat, const char* pszWhy);

// Serialises with a tab per level and the XML declaration.
std::string ToText(const pugi::xml_document& doc);
// Writes the text atomically; a failure is logged with pszWhat, and its
// text (the file and the system's reason) goes to pstrError.
bool WriteText(const std::filesystem::path& path, std::string_view text, const char* pszWhat,
               std::string* pstrError = nullptr);

} // namespace OptionsXml
