/*
 * Parses Maidenhead locators from UTF-8 or wide text into a small fixed buffer of normalised code
 * points. It then either validates them position by position or converts them to the centre of the
 * named square, and it also encodes a latitude and longitude as a 6-character locator. Both input
 * paths feed the same CLocatorChars, so case folding and the slashed-zero mapping behave alike for
 * either encoding. Only LatLonToLocator's output string allocates.
 */
#include "astro/Locator.h"

#include <cmath>

#include "astro/AstroMath.h"

using namespace astro_detail;

namespace {

constexpr int kMaxChars = 8;

// Up to kMaxChars + 1 code points of a locator, normalised: a..z to upper
// case, U+00D8 / U+00F8 to '0' (flagged, as the field letters refuse it).
// Only ASCII letters change case, whatever the locale says.
struct CLocatorChars {
    char32_t ac[kMaxChars + 1] = {};
    bool abSlashedZero[kMaxChars + 1] = {};
    // Add stops storing once n passes kMaxChars, so n stays at most kMaxChars + 1 and the arrays
    // never overflow. Any longer input looks the same as a 9-character one and fails every length
    // check.
    int n = 0; // kMaxChars + 1 means "too long"

    void Add(char32_t c)
    {
        if (n > kMaxChars) return;
        bool bSlashed = false;
        // Only a..z are folded, by the fixed ASCII distance of 32, so non-ASCII letters and the
        // locale play no part.
        if (c >= U'a' && c <= U'z') c -= 32;
        if (c == 0x00F8 || c == 0x00D8) {
            c = U'0';
            bSlashed = true;
        }
        ac[n] = c;
        abSlashedZero[n] = bSlashed;
        ++n;
    }
};

CLocatorChars FromWide(std::wstring_view s)
{
    CLocatorChars chars;
    for (wchar_t c : s)
        chars.Add(static_cast<char32_t>(c));
    return chars;
}

// UTF-8 decoding; a malformed sequence becomes U+FFFD, which no position accepts.
CLocatorChars FromUtf8(std::string_view s)
{
    CLocatorChars chars;
    size_t i = 0;
    // Decoding stops as soon as the buffer reports too long, so a long string costs at most
    // kMaxChars + 1 code points of work.
    while (i < s.size() && chars.n <= kMaxChars) {
        const auto b = static_cast<unsigned char>(s[i]);
        char32_t c = 0xFFFD;
        int nExtra = 0;
        if (b < 0x80)
            c = b;
        else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F;
            nExtra = 1;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F;
            nExtra = 2;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07;
            nExtra = 3;
        }
        ++i;
        for (int k = 0; k < nExtra; ++k, ++i) {
            // A missing or non-continuation byte turns the sequence into U+FFFD. The break skips
            // the ++i, so the offending byte is not consumed and starts the next code point.
            if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
                c = 0xFFFD;
                break;
            }
            c = (c << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
        }
        // Lead bytes 0x80..0xBF and 0xF8..0xFF match no pattern, keep nExtra 0 and become U+FFFD.
        if (b >= 0x80 && nExtra == 0) c = 0xFFFD;
        chars.Add(c);
    }
    return chars;
}

void ToLatLon(const CLocatorChars& c, double* pdLat, double* pdLon)
{
    double lat = 0.0, lon = 0.0;
    // Letters count from 'A' and digits from '0'; a slashed zero already reads as '0'.
    auto L = [&](int i) { return static_cast<double>(static_cast<int>(c.ac[i]) - 'A'); };
    auto D = [&](int i) { return static_cast<double>(static_cast<int>(c.ac[i]) - '0'); };
    switch (c.n) {
    case 4:
        // Each length adds half of its smallest cell to reach the centre. Example: JO62 gives lon
        // 9 x 20 - 180 + 6 x 2 + 1 = 13 and lat 14 x 10 - 90 + 2 + 0.5 = 52.5.
        lat = L(1) * 10.0 - 90.0 + D(3) + 0.5;
        lon = L(0) * 20.0 - 180.0 + D(2) * 2.0 + 1.0;
        break;
    case 6:
        // A subsquare is 1/24 degree of latitude and 1/12 of longitude, and the constants are half
        // of those. For 8 characters they are half of 1/240 and 1/120.
        lat = L(1) * 10.0 - 90.0 + D(3) + L(5) / 24.0 + 0.020833333333333332;
        lon = L(0) * 20.0 - 180.0 + D(2) * 2.0 + L(4) / 12.0 + 0.041666666666666664;
        break;
    case 8:
        lat = L(1) * 10.0 - 90.0 + D(3) + L(5) / 24.0 + D(7) / 240.0 + 0.0020833333333333333;
        lon = L(0) * 20.0 - 180.0 + D(2) * 2.0 + L(4) / 12.0 + D(6) / 120.0 + 0.004166666666666667;
        break;
    default:
        break;
    }
    if (pdLat) *pdLat = lat;
    if (pdLon) *pdLon = lon;
}

bool Valid(const CLocatorChars& c)
{
    if (c.n != 4 && c.n != 6 && c.n != 8) return false;
    for (int i = 0; i < c.n; ++i) {
        const char32_t ch = c.ac[i];
        switch (i) {
        case 0:
        case 1:
            // Field letters reject a slashed zero outright. In subsquare places it reads as '0'
            // and fails the A..X range, so it is accepted only in digit places.
            if (c.abSlashedZero[i] || ch < U'A' || ch > U'R') return false;
            break;
        case 4:
        case 5:
            if (ch < U'A' || ch > U'X') return false;
            break;
        default:
            if (ch < U'0' || ch > U'9') return false;
            break;
        }
    }
    return true;
}

// floor(x) kept within 0..nMax (rounding can reach the upper end).
int Cell(double x, int nMax)
{
    // Rounding in the fractional products can give exactly the cell count, e.g. 24.0, which would
    // produce a letter past 'x'; clamping keeps it in range.
    int n = static_cast<int>(std::floor(x));
    if (n < 0) n = 0;
    if (n > nMax) n = nMax;
    return n;
}

} // namespace

void LocatorToLatLon(std::string_view strLocatorUtf8, double* pdLatDeg, double* pdLonDeg)
{
    ToLatLon(FromUtf8(strLocatorUtf8), pdLatDeg, pdLonDeg);
}

void LocatorToLatLon(std::wstring_view strLocator, double* pdLatDeg, double* pdLonDeg)
{
    ToLatLon(FromWide(strLocator), pdLatDeg, pdLonDeg);
}

bool IsValidLocator(std::string_view strLocatorUtf8)
{
    return Valid(FromUtf8(strLocatorUtf8));
}

bool IsValidLocator(std::wstring_view strLocator)
{
    return Valid(FromWide(strLocator));
}

bool LatLonToLocator(double dLatDeg, double dLonDeg, std::string& strLocator)
{
    strLocator.clear();
    if (!std::isfinite(dLatDeg) || !std::isfinite(dLonDeg)) return false;
    // Wraps into -180..180 only when outside it, so -180 and 180 themselves stay as given.
    if (dLonDeg > 180.0 || dLonDeg < -180.0) {
        dLonDeg = std::fmod(dLonDeg + 180.0, 360.0);
        if (dLonDeg < 0.0) dLonDeg += 360.0;
        dLonDeg -= 180.0;
    }
    if (dLatDeg < -90.0) dLatDeg = -90.0;
    if (dLatDeg > 90.0) dLatDeg = 90.0;
    // The north pole and the date line from the west stay in the last field,
    // in its last square and subsquare.
    double x = (dLonDeg + 180.0) / 20.0;
    // A value of exactly 18 would name field S. nextafter pulls it just below, so +90 and +180
    // land in field R, square 9, subsquare x.
    if (x >= 18.0) x = std::nextafter(18.0, 0.0);
    double y = (dLatDeg + 90.0) / 10.0;
    if (y >= 18.0) y = std::nextafter(18.0, 0.0);

    // Each level takes the floor as its cell and passes the remainder, scaled by the next level's
    // count, down. Example: 52.5 N, 13 E gives x 9.65 (field J, square 6, subsquare 0.5 x 24 = 12)
    // and y 14.25 (field O, square 2, subsquare 12), so the locator is JO62mm.
    const int nFieldX = Cell(x, 17);
    const double x1 = (x - std::floor(x)) * 10.0;
    const int nSquareX = Cell(x1, 9);
    const int nSubX = Cell((x1 - std::floor(x1)) * 24.0, 23);
    const int nFieldY = Cell(y, 17);
    const double y1 = (y - std::floor(y)) * 10.0;
    const int nSquareY = Cell(y1, 9);
    const int nSubY = Cell((y1 - std::floor(y1)) * 24.0, 23);

    strLocator = {static_cast<char>('A' + nFieldX),  static_cast<char>('A' + nFieldY),
                  static_cast<char>('0' + nSquareX), static_cast<char>('0' + nSquareY),
                  static_cast<char>('a' + nSubX),    static_cast<char>('a' + nSubY)};
    return true;
}

std::string LatLonToLocator(double dLatDeg, double dLonDeg)
{
    std::string s;
    LatLonToLocator(dLatDeg, dLonDeg, s);
    return s;
}
