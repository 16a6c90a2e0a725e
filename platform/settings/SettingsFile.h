#pragma once
// The text format of the settings file: one value per line,
//
//     <type> TAB <name> TAB <value>
//
// with the types "dword" (unsigned 32-bit decimal), "sz" (text) and "binary"
// (bytes as hex digits). Names and texts escape backslash, tab, CR, LF and
// other control characters ("\\", "\t", "\r", "\n", "\xHH"). Lines starting
// with "#" and blank lines are comments. The format carries the value types of
// the registry it replaces, so a value reads back only as the type it was
// written as.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

enum class ESettingType { Dword, String, Binary };

struct SSettingValue {
    ESettingType eType = ESettingType::String;
    std::uint32_t dwValue = 0; // Dword
    std::string strData;       // String (UTF-8) or Binary (bytes)

    bool operator==(const SSettingValue&) const = default;
};

using CSettingsMap = std::map<std::string, SSettingValue>;

class CSettingsFile {
public:
    // The text of the file, ending with the closing line kTrailer.
    static std::string Serialize(const CSettingsMap& values, std::string_view strTitle);
    // Reads every well-formed line into values; a malformed line is skipped,
    // and the line numbers and reasons go to pstrError ("line 2: bad number;
    // line 7: ..."). Returns false when any line was skipped.
    static bool Parse(std::string_view strText, CSettingsMap& values, std::string* pstrError = nullptr);
    // True when the text ends with the closing line that Serialize writes: a
    // file without it was cut short (or written by an older build).
    static bool IsComplete(std::string_view strText);

    static constexpr std::string_view kTrailer = "# end of settings";

    static std::string Escape(std::string_view str);
    static bool Unescape(std::string_view str, std::string& out);

private:
    // Adds the value of one line; the reason when the line is malformed.
    static const char* ParseLine(std::string_view line, CSettingsMap& values);
};
