#pragma once
// Base64 with the standard alphabet and "=" padding (RFC 4648, section 4).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class CBase64 {
public:
    CBase64() = default;
    virtual ~CBase64() = default;

    // The Base64 text of nBytes bytes, one line without breaks; the text is
    // owned by the object and stays valid until the next Encode.
    const std::string& Encode(const std::uint8_t* pData, int nBytes);

    // Decodes text into pOut and returns the number of bytes written (0 to
    // nMax). Decoding stops at the first "=" and at the first character
    // outside the alphabet (so white space and line breaks end it); two or
    // three characters of an unfinished group still give their one or two
    // bytes. Bytes beyond the count returned are left untouched.
    static int Decode(std::string_view strText, std::uint8_t* pOut, int nMax);

    // The number of characters at the start of text that Decode uses, for
    // callers that want to know whether the whole text was valid.
    static std::size_t ValidPrefixLength(std::string_view strText);

private:
    std::string m_strEncoded;
};
