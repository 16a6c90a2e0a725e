/*
 * Implements the string helpers declared in the header: printf-style formatting into std::string,
 * operations on CMyStringArray and CMyString, and UTF-8 checking, conversion and cleanup. One
 * decoder, DecodeUtf8, underlies validation, lower-casing, UTF-16 conversion, XML cleanup and log
 * escaping, so these all treat the same byte sequences as malformed and consume each bad byte on
 * its own. AppendUtf8 is the encoder shared by the UTF-16 path and the Windows-1252 repair.
 */
#include "core/MyString.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <unordered_set>

std::string FormatV(const char* pszFormat, va_list args)
{
    char buf[512];
    va_list copy;
    // vsnprintf consumes the va_list it reads, so the first pass works on a copy and the original
    // args stay usable for the second pass.
    va_copy(copy, args);
    const int n = std::vsnprintf(buf, sizeof buf, pszFormat, copy);
    va_end(copy);
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < sizeof buf) return std::string(buf, static_cast<std::size_t>(n));
    // Here n is the full length the text needs. For a 600-character result, n is 600, the string
    // gets 601 bytes so vsnprintf has room for its terminator, and the resize drops that
    // terminator again.
    std::string str(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(str.data(), str.size(), pszFormat, args);
    str.resize(static_cast<std::size_t>(n));
    return str;
}

std::string Format(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    // FormatV does not end args, so the va_end below stays paired with the va_start above.
    std::string str = FormatV(pszFormat, args);
    va_end(args);
    return str;
}

std::string CMyStringArray::Join(std::string_view strSeparator) const
{
    std::string str;
    for (std::size_t i = 0; i < size(); ++i) {
        if (i > 0) str.append(strSeparator);
        str += (*this)[i];
    }
    return str;
}

void CMyStringArray::AddFormat(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    push_back(FormatV(pszFormat, args));
    va_end(args);
}

void CMyStringArray::RemoveDuplicates()
{
    // The set holds views into the array's own strings; they are only read during the backward
    // pass, before any element is moved.
    std::unordered_set<std::string_view> seen;
    std::vector<bool> keep(size(), false);
    // Walking from the end makes the first insertion of each text its last occurrence, and
    // insert().second is true only for that one. For [a, b, a]: index 2 keeps a, index 1 keeps b,
    // index 0 finds a already seen, so the result is [b, a].
    for (std::size_t i = size(); i-- > 0;)
        keep[i] = seen.insert((*this)[i]).second;
    CStringArray out;
    out.reserve(seen.size());
    for (std::size_t i = 0; i < size(); ++i)
        if (keep[i]) out.push_back(std::move((*this)[i]));
    static_cast<CStringArray&>(*this) = std::move(out);
}

void CMyStringArray::RepairUtf8()
{
    // Empty lines and lines that already validate are left alone; the scope operator makes the
    // call reach the global RepairUtf8 and not this member.
    for (auto& str : *this)
        if (!str.empty() && !IsValidUtf8(str)) str = ::RepairUtf8(str);
}

namespace {

// Decodes one UTF-8 character at str[i]; returns 0 and advances by one byte
// on a malformed sequence.
char32_t DecodeUtf8(std::string_view str, std::size_t& i, bool& bOk)
{
    const unsigned char c = static_cast<unsigned char>(str[i]);
    bOk = true;
    if (c < 0x80) {
        ++i;
        return c;
    }
    int nMore = 0;
    char32_t cp = 0;
    // The lead byte gives the number of continuation bytes and the payload bits: 110xxxxx one,
    // 1110xxxx two, 11110xxx three; a stray continuation byte or 0xF8..0xFF lands in the else.
    if ((c & 0xE0) == 0xC0) {
        nMore = 1;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        nMore = 2;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        nMore = 3;
        cp = c & 0x07;
    } else {
        bOk = false;
        ++i;
        return 0;
    }
    if (i + static_cast<std::size_t>(nMore) >= str.size()) {
        bOk = false;
        ++i;
        return 0;
    }
    for (int k = 1; k <= nMore; ++k) {
        const unsigned char cc = static_cast<unsigned char>(str[i + static_cast<std::size_t>(k)]);
        if ((cc & 0xC0) != 0x80) {
            bOk = false;
            ++i;
            return 0;
        }
        // Each continuation byte adds six bits. For C3 A9 the payload starts at 0x03, then (0x03
        // << 6) | 0x29 gives U+00E9.
        cp = (cp << 6) | (cc & 0x3F);
    }
    static const char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // Overlong forms (C0 80 yields 0, below the two-byte minimum 0x80), values beyond U+10FFFF and
    // UTF-16 surrogate values are refused.
    if (cp < kMin[nMore] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        bOk = false;
        ++i;
        return 0;
    }
    // Only a fully valid sequence skips all its bytes; every failure above advanced by exactly
    // one, so scanning resumes at the next byte.
    i += static_cast<std::size_t>(nMore) + 1;
    return cp;
}

std::wstring ToLowerWide(const std::string& str)
{
    std::wstring w;
    w.reserve(str.size());
    for (std::size_t i = 0; i < str.size();) {
        bool bOk = true;
        const char32_t c = DecodeUtf8(str, i, bOk);
        w += static_cast<wchar_t>(std::towlower(static_cast<wint_t>(bOk ? c : 0xFFFD)));
    }
    return w;
}

// Windows-1252 bytes 0x80..0x9F; the rest of the code page equals Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
};

} // namespace

int CMyStringArray::CompareNoCase(const std::string& a, const std::string& b)
{
    const std::wstring wa = ToLowerWide(a);
    const std::wstring wb = ToLowerWide(b);
    // wcscoll orders by the current locale's collation; when it calls two lowered texts equal, the
    // plain code-unit comparison still separates lowered texts that differ.
    const int n = std::wcscoll(wa.c_str(), wb.c_str());
    if (n != 0) return n;
    return wa.compare(wb);
}

bool IsValidUtf8(std::string_view str)
{
    for (std::size_t i = 0; i < str.size();) {
        bool bOk = true;
        DecodeUtf8(str, i, bOk);
        if (!bOk) return false;
    }
    return true;
}

void AppendUtf8(std::string& str, char32_t c)
{
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
        str += static_cast<char>(c);
    } else if (c < 0x800) {
        str += static_cast<char>(0xC0 | (c >> 6));
        str += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        str += static_cast<char>(0xE0 | (c >> 12));
        str += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        str += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        str += static_cast<char>(0xF0 | (c >> 18));
        str += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        str += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        str += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string RepairUtf8(std::string_view str)
{
    if (IsValidUtf8(str)) return std::string(str);
    std::string out;
    out.reserve(str.size() * 2);
    // Each byte is read as one Windows-1252 character: 0x80..0x9F go through the table, every
    // other byte is its own Latin-1 code point, so 0xE9 becomes U+00E9 (C3 A9).
    for (unsigned char c : str)
        AppendUtf8(out, c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : c);
    return out;
}

std::string Utf16ToUtf8(const std::u16string& str)
{
    std::string out;
    out.reserve(str.size());
    for (std::size_t i = 0; i < str.size(); ++i) {
        char32_t c = str[i];
        // Only a high surrogate directly followed by a low one combines: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = U+1F600. A lone surrogate goes on as it is and AppendUtf8 turns
        // it into U+FFFD.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < str.size() && str[i + 1] >= 0xDC00 && str[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (str[i + 1] - 0xDC00);
            ++i;
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view str)
{
    std::u16string out;
    out.reserve(str.size());
    for (std::size_t i = 0; i < str.size();) {
        bool bOk = true;
        char32_t c = DecodeUtf8(str, i, bOk);
        if (!bOk) c = 0xFFFD;
        // Above U+FFFF the value splits into a pair: U+1F600 minus 0x10000 is 0xF600, giving D800
        // + 0x3D = D83D and DC00 + 0x200 = DE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

void TruncateUtf8(std::string& str, std::size_t nMaxBytes)
{
    if (str.size() <= nMaxBytes) return;
    std::size_t n = nMaxBytes;
    // str[n] is the first byte to be cut off; while it is a continuation byte, its character
    // straddles the limit, so the cut moves back to that character's lead byte. For 61 C3 A9 and a
    // limit of 2, n ends at 1 and only "a" stays.
    while (n > 0 && (static_cast<unsigned char>(str[n]) & 0xC0) == 0x80)
        --n;
    str.resize(n);
}

std::string XmlSafeText(std::string_view str, char cReplace)
{
    std::string out;
    out.reserve(str.size());
    for (std::size_t i = 0; i < str.size();) {
        const std::size_t nStart = i;
        bool bOk = true;
        const char32_t c = DecodeUtf8(str, i, bOk);
        // Surrogates need no test here because DecodeUtf8 already refuses them.
        const bool bAllowed = bOk && (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') && c != 0xFFFE && c != 0xFFFF;
        // A refused character is replaced byte for byte: i - nStart is its encoded length, or 1
        // for a malformed byte.
        if (bAllowed)
            out.append(str.substr(nStart, i - nStart));
        else
            out.append(i - nStart, cReplace);
    }
    return out;
}

std::string EscapeForLog(std::string_view str, std::size_t nMaxBytes)
{
    static const char kHex[] = "0123456789ABCDEF";
    // The cut is by bytes and comes before decoding, so a character split by it is malformed and
    // shows as \xNN escapes.
    const bool bCut = str.size() > nMaxBytes;
    if (bCut) str = str.substr(0, nMaxBytes);
    std::string out;
    out.reserve(str.size() + 8);
    for (std::size_t i = 0; i < str.size();) {
        const std::size_t nStart = i;
        bool bOk = true;
        const char32_t c = DecodeUtf8(str, i, bOk);
        if (c == '\\') {
            out += "\\\\";
        } else if (bOk && c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0)) {
            out.append(str.substr(nStart, i - nStart));
        } else {
            for (std::size_t k = nStart; k < i; ++k) {
                const unsigned char b = static_cast<unsigned char>(str[k]);
                out += "\\x";
                out += kHex[b >> 4];
                out += kHex[b & 0x0F];
            }
        }
    }
    if (bCut) out += "...";
    return out;
}

std::size_t Utf8Length(std::string_view str)
{
    std::size_t n = 0;
    for (unsigned char c : str)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string TrimRight(std::string_view str)
{
    const std::size_t n = str.find_last_not_of(" \t\r\n\v\f");
    return n == std::string_view::npos ? std::string() : std::string(str.substr(0, n + 1));
}

std::string Trim(std::string_view str)
{
    const std::size_t n = str.find_first_not_of(" \t\r\n\v\f");
    return n == std::string_view::npos ? std::string() : TrimRight(str.substr(n));
}

std::string GroupThousands(std::string strDigits, char cSeparator)
{
    if (strDigits.size() <= 3) return strDigits;
    std::string strSign;
    if (strDigits[0] == '-' || strDigits[0] == '+') {
        strSign = strDigits.substr(0, 1);
        strDigits.erase(0, 1);
    }
    std::string out;
    const std::size_t n = strDigits.size();
    for (std::size_t i = 0; i < n; ++i) {
        // A separator goes before each digit whose count of remaining digits is a multiple of
        // three: for 1234567 (n = 7), before i = 1 and i = 4, giving 1,234,567.
        if (i > 0 && (n - i) % 3 == 0) out += cSeparator;
        out += strDigits[i];
    }
    return strSign + out;
}

CMyString& CMyString::FormatThousands(std::uint32_t nValue)
{
    assign(GroupThousands(std::to_string(nValue), ','));
    return *this;
}

CMyString& CMyString::FormatThousands64(std::int64_t nValue)
{
    assign(GroupThousands(std::to_string(nValue), '.'));
    return *this;
}

void CMyString::FormatThousandsDouble(std::string& strOut, double dValue)
{
    char buf[64];
    // Fixed notation with one decimal: 1234.56 gives "1234.6", the integer part is grouped and
    // ".6" appended, giving "1,234.6".
    const auto res = std::to_chars(buf, buf + sizeof buf, dValue, std::chars_format::fixed, 1);
    std::string str(buf, res.ptr);
    const std::size_t nDot = str.find('.');
    std::string strInt = nDot == std::string::npos ? str : str.substr(0, nDot);
    const std::string strFrac = nDot == std::string::npos ? std::string() : str.substr(nDot);
    strOut = GroupThousands(strInt, ',') + strFrac;
}

void CMyString::Split(CStringArray& aFields, char cSeparator) const
{
    aFields.clear();
    if (empty()) return;
    std::size_t nStart = 0;
    for (;;) {
        const std::size_t n = find(cSeparator, nStart);
        // The text after the last separator always becomes a field, so a trailing separator yields
        // a final empty field.
        if (n == npos) {
            aFields.push_back(substr(nStart));
            break;
        }
        aFields.push_back(substr(nStart, n - nStart));
        nStart = n + 1;
    }
}

void CMyString::SplitCommas(CStringArray& aFields) const
{
    Split(aFields, ',');
    // Blanks around a field are kept; only fields with no characters at all are removed.
    std::erase_if(aFields, [](const std::string& s) { return s.empty(); });
}
