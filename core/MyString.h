#pragma once
// String arrays and string helpers. Text is UTF-8 in std::string.
#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/Format.h"

using CStringArray = std::vector<std::string>;

class CMyStringArray : public CStringArray {
public:
    using CStringArray::CStringArray;
    CMyStringArray() = default;
    CMyStringArray(const CStringArray& other) : CStringArray(other) {}
    CMyStringArray(CStringArray&& other) : CStringArray(std::move(other)) {}

    // Same size and element i equal to element i (case-sensitive) for every i.
    bool IsEqual(const CStringArray& other) const { return static_cast<const CStringArray&>(*this) == other; }
    // The elements with the separator between neighbours.
    std::string Join(std::string_view strSeparator) const;
    // Formats one line printf-style and appends it.
    void AddFormat(const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));
    // Removes every element that has an equal element later in the array: the
    // last occurrence of each text stays, the survivors keep their order.
    void RemoveDuplicates();
    // Lines read from a file that may be UTF-8: a line that is not valid UTF-8
    // is taken as Windows-1252 (the old ANSI encoding) and converted.
    void RepairUtf8();
    // Case-insensitive, locale-collated order; for std::sort use
    // LessNoCase, for qsort-style callers CompareNoCase.
    static int CompareNoCase(const std::string& a, const std::string& b);
    static bool LessNoCase(const std::string& a, const std::string& b) { return CompareNoCase(a, b) < 0; }
};

class CMyString : public std::string {
public:
    using std::string::string;
    CMyString() = default;
    CMyString(const std::string& str) : std::string(str) {}
    CMyString(std::string&& str) : std::string(std::move(str)) {}

    // The decimal value with "," between groups of three digits (1,234,567).
    CMyString& FormatThousands(std::uint32_t nValue);
    // The decimal value with "." between groups of three digits; a negative
    // value keeps its "-" in front (-1.000). For frequencies in hertz.
    CMyString& FormatThousands64(std::int64_t nValue);
    // One decimal, the integer part grouped with "," (1,234.5); no locale.
    static void FormatThousandsDouble(std::string& strOut, double dValue);

    // Splits at every separator, keeping empty fields ("a,,b," gives a, "", b,
    // ""); an empty text gives no fields.
    void Split(CStringArray& aFields, char cSeparator) const;
    // Splits at ",", dropping empty fields ("a,,b," gives a, b).
    void SplitCommas(CStringArray& aFields) const;
};

// "," (or another separator) inserted before every group of three digits of a
// decimal number text, counted from the right; a leading sign stays in front.
std::string GroupThousands(std::string strDigits, char cSeparator);

// UTF-8 helpers.
bool IsValidUtf8(std::string_view str);
// Valid UTF-8 stays as it is; anything else is taken as Windows-1252.
std::string RepairUtf8(std::string_view str);
// Converts UTF-16 code units to UTF-8; bad surrogates become U+FFFD.
std::string Utf16ToUtf8(const std::u16string& str);
std::u16string Utf8ToUtf16(std::string_view str);
void AppendUtf8(std::string& str, char32_t c);
// Cuts a text to at most nMaxBytes without splitting a UTF-8 character.
void TruncateUtf8(std::string& str, std::size_t nMaxBytes);
// The number of characters (code points) of a UTF-8 text.
std::size_t Utf8Length(std::string_view str);
// The text with every byte that is not part of a character XML 1.0 allows
// (bytes of invalid UTF-8, control characters other than tab, line feed and
// carriage return, U+FFFE and U+FFFF) replaced by cReplace, one byte for one
// byte, so that the columns of a fixed-width line keep their places. What an
// XML file holds of such a text reads back as it was written.
std::string XmlSafeText(std::string_view str, char cReplace = '?');
// A text from outside for a log line: printable characters as they are,
// every other byte (control characters, C1 controls, bytes of invalid UTF-8)
// as \xNN and a backslash as \\; only the first nMaxBytes of the text are
// shown, and "..." marks the cut.
std::string EscapeForLog(std::string_view str, std::size_t nMaxBytes = 512);

// Trailing white space removed.
std::string TrimRight(std::string_view str);
std::string Trim(std::string_view str);
