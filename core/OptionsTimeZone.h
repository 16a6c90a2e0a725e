#pragma once
// The Windows time-zone record kept in the layout file as Base64 text.
//
// The 172 bytes keep the Windows layout (little-endian, UTF-16 names), so a
// layout written by any version of the program loads here byte for byte:
//   0 Bias (int32)            4 StandardName (32 x UTF-16)   68 StandardDate (8 x uint16)
//  84 StandardBias (int32)   88 DaylightName (32 x UTF-16)  152 DaylightDate (8 x uint16)
// 168 DaylightBias (int32)
#include <array>
#include <cstddef>
#include <cstdint>

struct SYSTEMTIME {
    std::uint16_t wYear = 0;
    std::uint16_t wMonth = 0;
    std::uint16_t wDayOfWeek = 0;
    std::uint16_t wDay = 0;
    std::uint16_t wHour = 0;
    std::uint16_t wMinute = 0;
    std::uint16_t wSecond = 0;
    std::uint16_t wMilliseconds = 0;

    bool operator==(const SYSTEMTIME&) const = default;
};

struct TIME_ZONE_INFORMATION {
    std::int32_t Bias = 0; // minutes, UTC = local time + Bias
    char16_t StandardName[32] = {};
    SYSTEMTIME StandardDate;
    std::int32_t StandardBias = 0;
    char16_t DaylightName[32] = {};
    SYSTEMTIME DaylightDate;
    std::int32_t DaylightBias = 0;

    bool operator==(const TIME_ZONE_INFORMATION&) const = default;
};

inline constexpr std::size_t kTimeZoneRecordBytes = 172;
static_assert(sizeof(TIME_ZONE_INFORMATION) == kTimeZoneRecordBytes, "the record keeps the Windows layout");

// The record as its 172 stored bytes (little-endian whatever the host), and back.
std::array<std::uint8_t, kTimeZoneRecordBytes> TimeZoneToBytes(const TIME_ZONE_INFORMATION& tzi);
TIME_ZONE_INFORMATION TimeZoneFromBytes(const std::array<std::uint8_t, kTimeZoneRecordBytes>& bytes);
