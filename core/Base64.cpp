/*
 * Converts bytes to Base64 text and back with one 64-character alphabet and a reverse table built
 * from it at compile time. Encode writes into the object's own string, so the next call overwrites
 * its result. Decode and ValidPrefixLength are static and share the reverse table, which marks
 * every byte outside the alphabet as invalid, "=" included, so the valid prefix is exactly the run
 * Decode uses.
 */
#include "core/Base64.h"

#include <array>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every entry starts as 0xFF and only the 64 alphabet characters get their index, so one lookup
// gives both validity and value.
constexpr std::array<std::uint8_t, 256> MakeReverse()
{
    std::array<std::uint8_t, 256> a{};
    for (auto& v : a)
        v = 0xFF;
    for (int i = 0; i < 64; ++i)
        a[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
    return a;
}

constexpr std::array<std::uint8_t, 256> kReverse = MakeReverse();

} // namespace

const std::string& CBase64::Encode(const std::uint8_t* pData, int nBytes)
{
    m_strEncoded.clear();
    if (!pData || nBytes <= 0) return m_strEncoded;
    m_strEncoded.reserve(static_cast<std::size_t>(nBytes) / 3 * 4 + 5);
    int i = 0;
    for (; i + 3 <= nBytes; i += 3) {
        const unsigned v = (pData[i] << 16) | (pData[i + 1] << 8) | pData[i + 2];
        m_strEncoded += kAlphabet[(v >> 18) & 63];
        m_strEncoded += kAlphabet[(v >> 12) & 63];
        m_strEncoded += kAlphabet[(v >> 6) & 63];
        m_strEncoded += kAlphabet[v & 63];
    }
    // One leftover byte gives two characters and "==": for 0x4D, v is 0x4D0000, the indexes are 19
    // and 16, so the text is "TQ==". Two leftover bytes give three characters and "=".
    if (nBytes - i == 1) {
        const unsigned v = pData[i] << 16;
        m_strEncoded += kAlphabet[(v >> 18) & 63];
        m_strEncoded += kAlphabet[(v >> 12) & 63];
        m_strEncoded += "==";
    } else if (nBytes - i == 2) {
        const unsigned v = (pData[i] << 16) | (pData[i + 1] << 8);
        m_strEncoded += kAlphabet[(v >> 18) & 63];
        m_strEncoded += kAlphabet[(v >> 12) & 63];
        m_strEncoded += kAlphabet[(v >> 6) & 63];
        m_strEncoded += '=';
    }
    return m_strEncoded;
}

std::size_t CBase64::ValidPrefixLength(std::string_view strText)
{
    std::size_t n = 0;
    while (n < strText.size() && kReverse[static_cast<unsigned char>(strText[n])] != 0xFF)
        ++n;
    return n;
}

int CBase64::Decode(std::string_view strText, std::uint8_t* pOut, int nMax)
{
    if (!pOut || nMax <= 0) return 0;
    const std::size_t nChars = ValidPrefixLength(strText);
    int nOut = 0;
    // Bytes past nMax are dropped instead of written, so pOut is not overrun even in the middle of
    // a group.
    auto put = [&](unsigned v) {
        if (nOut < nMax) pOut[nOut++] = static_cast<std::uint8_t>(v & 0xFF);
    };
    std::size_t i = 0;
    for (; i + 4 <= nChars && nOut < nMax; i += 4) {
        const unsigned v = (kReverse[static_cast<unsigned char>(strText[i])] << 18) |
                           (kReverse[static_cast<unsigned char>(strText[i + 1])] << 12) |
                           (kReverse[static_cast<unsigned char>(strText[i + 2])] << 6) |
                           kReverse[static_cast<unsigned char>(strText[i + 3])];
        put(v >> 16);
        put(v >> 8);
        put(v);
    }
    // A single leftover character holds only six bits and gives no byte. Two give one byte: "TQ"
    // is 19 and 16, and v >> 16 is 0x4D. Three give two bytes.
    const std::size_t nLeft = i < nChars ? nChars - i : 0;
    if (nOut < nMax && nLeft >= 2) {
        unsigned v = (kReverse[static_cast<unsigned char>(strText[i])] << 18) |
                     (kReverse[static_cast<unsigned char>(strText[i + 1])] << 12);
        if (nLeft == 3) v |= kReverse[static_cast<unsigned char>(strText[i + 2])] << 6;
        put(v >> 16);
        if (nLeft == 3) put(v >> 8);
    }
    return nOut;
}
