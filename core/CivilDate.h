// Calendar arithmetic on the proleptic Gregorian calendar: days since
// 1970-01-01 from a date and back, leap years, month lengths, weekdays.
// Header-only and free of any GUI, so every part of the program counts days
// the same way.
#pragma once

#include <cstdint>

namespace civil {

// A calendar date: month 1..12, day 1..31.
struct SDate {
    std::int64_t y;
    int m;
    int d;
    friend constexpr bool operator==(const SDate&, const SDate&) = default;
};

// a / b rounded towards minus infinity (b > 0).
constexpr std::int64_t FloorDiv(std::int64_t a, std::int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

constexpr bool IsLeapYear(std::int64_t y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// Days in month m (1..12) of year y.
constexpr int DaysInMonth(std::int64_t y, int m)
{
    constexpr int anDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeapYear(y) ? 29 : anDays[m - 1];
}

// Days since 1970-01-01 of a date (month 1..12); days beyond the month's end
// run on into the next.
constexpr std::int64_t DaysFromCivil(std::int64_t y, int m, int d)
{
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The date of a count of days since 1970-01-01.
constexpr SDate CivilFromDays(std::int64_t z)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (m <= 2), m, d};
}

// Weekday of a count of days since 1970-01-01: 0 Sunday .. 6 Saturday
// (1970-01-01 was a Thursday).
constexpr int WeekdayFromDays(std::int64_t nDays)
{
    return static_cast<int>(((nDays % 7) + 11) % 7);
}

} // namespace civil
