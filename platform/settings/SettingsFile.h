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
    std::uint32_t dwValue = 0;  // Dword
    std::string strData;        // String (UTF-8) or Binary (bytes)

    bool operator==(const SSettingValue&) const = default;
};

using CSettingsMap = std::map<std::string, SSettingValue>;

class CSettingsFile {
public:
    static std::string Serialize(const CSettingsMap& values, std::string_view strTitle);
    // False, with the line number and reason in pstrError, when any line is
    // malformed; values then holds nothing.
    static bool Parse(std::string_view strText, CSettingsMap& values, std::string* pstrError = nullptr);

    static std::string Escape(std::string_view str);
    static bool Unescape(std::string_view str, std::string& out);
};
