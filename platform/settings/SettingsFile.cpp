/*
 * Turns a map of typed settings into the line-based text of the settings file and back. Serialize
 * writes two comment lines, one line per value in the map's name order and then the trailer. Parse
 * splits the text into lines, drops comments and blank lines, and hands each remaining line to
 * ParseLine, which undoes Escape and the hex form of binary values. IsComplete looks only at the
 * last non-empty line, so a reader can check a text for truncation independently of parsing it.
 */
#include "platform/settings/SettingsFile.h"

#include <algorithm>
#include <charconv>

namespace {

// Lowercase, so written hex is always lowercase; HexDigit reads either case back.
constexpr char kHex[] = "0123456789abcdef";

// The value 0..15 of one hex digit, or -1 for any other character.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Any type other than Dword and Binary is written as "sz".
const char* TypeName(ESettingType e)
{
    switch (e) {
    case ESettingType::Dword:
        return "dword";
    case ESettingType::Binary:
        return "binary";
    case ESettingType::String:
        break;
    }
    return "sz";
}

} // namespace

// Example: "a", tab, "b", byte 0x01 becomes "a\tb\x01". Bytes from 0x80 upward, such as UTF-8
// sequences, pass through unchanged.
std::string CSettingsFile::Escape(std::string_view str)
{
    std::string out;
    out.reserve(str.size());
    for (char ch : str) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            // Remaining control characters and DEL become "\x" with two hex digits, so no raw tab
            // or line break can reach the file and split a line.
            if (c < 0x20 || c == 0x7F) {
                out += "\\x";
                out += kHex[c >> 4];
                out += kHex[c & 15];
            } else {
                out += ch;
            }
        }
    }
    return out;
}

// Fails on a trailing lone backslash, a "\x" without two hex digits after it, or any other letter
// after a backslash. Raw characters that Escape would have escaped, other than the backslash, are
// accepted as they are.
bool CSettingsFile::Unescape(std::string_view str, std::string& out)
{
    out.clear();
    for (std::size_t i = 0; i < str.size(); ++i) {
        if (str[i] != '\\') {
            out += str[i];
            continue;
        }
        if (++i >= str.size()) return false;
        switch (str[i]) {
        case '\\':
            out += '\\';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case 'n':
            out += '\n';
            break;
        case 'x': {
            // For "\x41" at the end of the text, i is at 'x' and the two digits need i + 1 and i +
            // 2 inside the text.
            if (i + 2 >= str.size()) return false;
            const int hi = HexDigit(str[i + 1]);
            const int lo = HexDigit(str[i + 2]);
            if (hi < 0 || lo < 0) return false;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

std::string CSettingsFile::Serialize(const CSettingsMap& values, std::string_view strTitle)
{
    // Every header line starts with '#', so Parse skips them.
    std::string out = "# ";
    out += strTitle;
    out += "\n# Written by the program: type, name and value separated by tabs.\n";
    for (const auto& [strName, value] : values) {
        out += TypeName(value.eType);
        out += '\t';
        out += Escape(strName);
        out += '\t';
        switch (value.eType) {
        case ESettingType::Dword:
            out += std::to_string(value.dwValue);
            break;
        case ESettingType::String:
            out += Escape(value.strData);
            break;
        case ESettingType::Binary:
            for (char ch : value.strData) {
                const auto c = static_cast<unsigned char>(ch);
                out += kHex[c >> 4];
                out += kHex[c & 15];
            }
            break;
        }
        out += '\n';
    }
    // Written last, so a file cut short anywhere lacks it and IsComplete reports false.
    out += kTrailer;
    out += '\n';
    return out;
}

bool CSettingsFile::IsComplete(std::string_view strText)
{
    // Trailing CR and LF are removed first, so the trailer line counts whether or not it ends with
    // a line break. An empty text leaves an empty last line and gives false.
    while (!strText.empty() && (strText.back() == '\n' || strText.back() == '\r'))
        strText.remove_suffix(1);
    const std::size_t nStart = strText.rfind('\n');
    return strText.substr(nStart == std::string_view::npos ? 0 : nStart + 1) == kTrailer;
}

bool CSettingsFile::Parse(std::string_view strText, CSettingsMap& values, std::string* pstrError)
{
    // The map is cleared even on failure; what remains afterwards is every well-formed line.
    values.clear();
    if (pstrError) pstrError->clear();
    int nLine = 0;
    int nSkipped = 0;
    // A skipped line is noted (the first few in full) and reading goes on.
    auto skip = [&](const char* pszWhy) {
        ++nSkipped;
        // Reasons 1 to 10 are listed, the 11th adds "..." and later ones only raise the count.
        if (!pstrError || nSkipped > 11) return;
        if (!pstrError->empty()) *pstrError += "; ";
        *pstrError += nSkipped <= 10 ? "line " + std::to_string(nLine) + ": " + pszWhy : std::string("...");
    };
    std::size_t nPos = 0;
    while (nPos < strText.size()) {
        std::size_t nEnd = strText.find('\n', nPos);
        if (nEnd == std::string_view::npos) nEnd = strText.size();
        std::string_view line = strText.substr(nPos, nEnd - nPos);
        // A last line without a line break is still read; nPos then passes the end and the loop
        // stops.
        nPos = nEnd + 1;
        // Counts comment and blank lines too, so the numbers in pstrError match the file's own
        // lines.
        ++nLine;
        // Accepts CRLF line ends.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        if (const char* pszWhy = ParseLine(line, values)) skip(pszWhy);
    }
    return nSkipped == 0;
}

const char* CSettingsFile::ParseLine(std::string_view line, CSettingsMap& values)
{
    // Exactly two raw tabs are required. Tabs inside names and texts are escaped, so they can
    // never appear raw.
    const std::size_t nTab1 = line.find('\t');
    const std::size_t nTab2 = nTab1 == std::string_view::npos ? nTab1 : line.find('\t', nTab1 + 1);
    if (nTab2 == std::string_view::npos || line.find('\t', nTab2 + 1) != std::string_view::npos)
        return "expected type, name and value separated by tabs";
    const std::string_view strType = line.substr(0, nTab1);
    const std::string_view strRawName = line.substr(nTab1 + 1, nTab2 - nTab1 - 1);
    const std::string_view strRaw = line.substr(nTab2 + 1);
    std::string strName;
    if (strRawName.empty() || !Unescape(strRawName, strName)) return "bad value name";
    SSettingValue value;
    if (strType == "dword") {
        value.eType = ESettingType::Dword;
        // from_chars into an unsigned 32-bit value rejects a sign, blanks, trailing text and
        // anything above 4294967295.
        const auto res = std::from_chars(strRaw.data(), strRaw.data() + strRaw.size(), value.dwValue);
        if (strRaw.empty() || res.ec != std::errc() || res.ptr != strRaw.data() + strRaw.size()) return "bad number";
    } else if (strType == "sz") {
        value.eType = ESettingType::String;
        if (!Unescape(strRaw, value.strData)) return "bad escape in text";
    } else if (strType == "binary") {
        value.eType = ESettingType::Binary;
        // Two digits per byte; an empty value gives empty binary data.
        if (strRaw.size() % 2 != 0) return "odd number of hex digits";
        for (std::size_t i = 0; i < strRaw.size(); i += 2) {
            const int hi = HexDigit(strRaw[i]);
            const int lo = HexDigit(strRaw[i + 1]);
            if (hi < 0 || lo < 0) return "bad hex digit";
            value.strData += static_cast<char>(hi * 16 + lo);
        }
    } else {
        return "unknown value type";
    }
    // A name that appears again replaces the earlier value.
    values[std::move(strName)] = std::move(value);
    return nullptr;
}
