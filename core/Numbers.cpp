/*
 * Formats and parses numbers with std::to_chars and std::from_chars, which ignore the locale. Each
 * parser first trims the text with Stripped and then requires from_chars to consume all of what
 * remains.
 */
#include "core/Numbers.h"

#include <charconv>
#include <cmath>

namespace {

std::string_view Stripped(std::string_view str)
{
    while (!str.empty() && (str.front() == ' ' || str.front() == '\t'))
        str.remove_prefix(1);
    while (!str.empty() && (str.back() == ' ' || str.back() == '\t' || str.back() == '\r' || str.back() == '\n'))
        str.remove_suffix(1);
    // from_chars takes no leading '+', so one is dropped, but not before '-', so "+-5" still
    // fails.
    if (str.size() > 1 && str.front() == '+' && str[1] != '-') str.remove_prefix(1);
    return str;
}

template <typename T>
bool ParseIntegral(std::string_view str, T& nValue)
{
    str = Stripped(str);
    T n{};
    const auto res = std::from_chars(str.data(), str.data() + str.size(), n);
    // Out-of-range values, characters after the number or an empty text fail, and nValue is then
    // left untouched.
    if (str.empty() || res.ec != std::errc() || res.ptr != str.data() + str.size()) return false;
    nValue = n;
    return true;
}

} // namespace

std::string FormatDouble(double dValue, int nPrecision)
{
    char buf[128];
    const auto res = std::to_chars(buf, buf + sizeof buf, dValue, std::chars_format::general, nPrecision);
    return std::string(buf, res.ptr);
}

std::string FormatFixed(double dValue, int nDecimals)
{
    char buf[512];
    const auto res = std::to_chars(buf, buf + sizeof buf, dValue, std::chars_format::fixed, nDecimals);
    // A value too long for the buffer in fixed form falls back to the 17-digit general form.
    if (res.ec != std::errc()) return FormatDouble(dValue);
    return std::string(buf, res.ptr);
}

bool ParseDouble(std::string_view str, double& dValue, bool bAllowNonFinite)
{
    str = Stripped(str);
    double d = 0;
    const auto res = std::from_chars(str.data(), str.data() + str.size(), d);
    if (str.empty() || res.ec != std::errc() || res.ptr != str.data() + str.size()) return false;
    // from_chars accepts "nan" and "inf", so they are refused here unless the caller allows them.
    if (!bAllowNonFinite && !std::isfinite(d)) return false;
    dValue = d;
    return true;
}

bool ParseInt(std::string_view str, std::int64_t& nValue)
{
    return ParseIntegral(str, nValue);
}

bool ParseInt(std::string_view str, int& nValue)
{
    return ParseIntegral(str, nValue);
}

bool ParseUInt(std::string_view str, std::uint32_t& nValue)
{
    return ParseIntegral(str, nValue);
}
