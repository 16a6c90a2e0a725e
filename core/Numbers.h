#pragma once
// Numbers in files and protocols, written and read without the locale
// ("51.5", never "51,5").
#include <cstdint>
#include <string>
#include <string_view>

// Like printf "%.*g" (precision 17 keeps every bit of a double).
std::string FormatDouble(double dValue, int nPrecision = 17);
// Like printf "%.*f".
std::string FormatFixed(double dValue, int nDecimals);

// The whole text (surrounding blanks allowed) must be a number. ParseDouble
// refuses "nan" and "inf" unless bAllowNonFinite.
bool ParseDouble(std::string_view str, double& dValue, bool bAllowNonFinite = false);
bool ParseInt(std::string_view str, std::int64_t& nValue);
bool ParseInt(std::string_view str, int& nValue);
bool ParseUInt(std::string_view str, std::uint32_t& nValue);
