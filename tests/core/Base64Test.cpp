/*
 * Tests CBase64: Encode turns bytes into text with no line breaks, and the static Decode writes at
 * most nMax bytes into a caller's buffer and returns how many it wrote. Decoding stops at padding,
 * at any character outside the alphabet, or at the end of the buffer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/Base64.h"

namespace {
const std::uint8_t* Bytes(const std::string& s)
{
    return reinterpret_cast<const std::uint8_t*>(s.data());
}

// Decodes into a zeroed buffer of nMax bytes and keeps only the returned count of bytes.
std::string DecodeAll(const std::string& strText, int nMax = 64)
{
    std::vector<std::uint8_t> buf(static_cast<std::size_t>(nMax), 0);
    const int n = CBase64::Decode(strText, buf.data(), nMax);
    return std::string(buf.begin(), buf.begin() + n);
}
} // namespace

// RFC 4648, section 10.
TEST(Base64, Rfc4648TestVectors)
{
    const std::pair<std::string, std::string> aCases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    CBase64 b64;
    for (const auto& [strPlain, strCoded] : aCases) {
        EXPECT_EQ(b64.Encode(Bytes(strPlain), static_cast<int>(strPlain.size())), strCoded) << strPlain;
        EXPECT_EQ(DecodeAll(strCoded), strPlain) << strCoded;
    }
}

TEST(Base64, AllByteValuesRoundTrip)
{
    std::vector<std::uint8_t> data(256);
    for (int i = 0; i < 256; ++i)
        data[i] = static_cast<std::uint8_t>(i);
    CBase64 b64;
    const std::string strText = b64.Encode(data.data(), 256);
    // 256 bytes are 85 groups of three plus one byte, which encode as 86 groups of four
    // characters: 344.
    EXPECT_EQ(strText.size(), 344u);
    EXPECT_EQ(strText.find_first_of("\r\n "), std::string::npos);
    std::vector<std::uint8_t> out(256, 0);
    EXPECT_EQ(CBase64::Decode(strText, out.data(), 256), 256);
    EXPECT_EQ(out, data);
}

TEST(Base64, DecodeStopsAtPaddingBadCharactersAndTheBufferEnd)
{
    // A stored time-zone record: 172 bytes in 232 characters, 172-byte buffer.
    std::vector<std::uint8_t> rec(172);
    for (std::size_t i = 0; i < rec.size(); ++i)
        rec[i] = static_cast<std::uint8_t>(i * 7 + 1);
    CBase64 b64;
    const std::string strText = b64.Encode(rec.data(), 172);
    // 172 = 57 × 3 + 1, so 58 groups of four characters give 232.
    ASSERT_EQ(strText.size(), 232u);
    // The buffer is filled with 0xEE beyond nMax, so any byte written past 172 would show.
    std::vector<std::uint8_t> out(180, 0xEE);
    EXPECT_EQ(CBase64::Decode(strText, out.data(), 172), 172);
    EXPECT_TRUE(std::equal(rec.begin(), rec.end(), out.begin()));
    EXPECT_EQ(out[172], 0xEE) << "wrote beyond nMax";

    // A blank after two characters of a group ends decoding; they give one byte.
    EXPECT_EQ(DecodeAll("Zm9v Zg=="), "foo");
    // The blank ends decoding after the two characters "Zg", which still give one byte, "f", so
    // the rest is ignored.
    EXPECT_EQ(DecodeAll("Zm9vZg Zm9v"), "foof");
    // Line breaks are not skipped; they end decoding like any other character outside the
    // alphabet.
    EXPECT_EQ(DecodeAll("Zm9v\r\nYmFy"), "foo");
    EXPECT_EQ(DecodeAll("Zm9vY"), "foo"); // a single leftover character gives nothing
    EXPECT_EQ(DecodeAll("*Zm9v"), "");
    // The bytes after "Zm" are outside the alphabet, so only the two characters before them give
    // one byte.
    EXPECT_EQ(DecodeAll("Zm\xC3\xA9"), "f");
    // With nMax 4, the six decodable bytes are cut to four.
    EXPECT_EQ(DecodeAll("Zm9vYmFy", 4), "foob");
    EXPECT_EQ(CBase64::Decode("Zm9v", nullptr, 3), 0);
    // The count stops where the padding starts: four characters.
    EXPECT_EQ(CBase64::ValidPrefixLength("Zm9v=="), 4u);

    // Bytes are written, not added into what the buffer held before.
    std::uint8_t buf[3] = {0xFF, 0xFF, 0xFF};
    // Only the decoded byte is written; the bytes after it keep their old value.
    EXPECT_EQ(CBase64::Decode("Zg==", buf, 3), 1);
    EXPECT_EQ(buf[0], 'f');
    EXPECT_EQ(buf[1], 0xFF);
}
