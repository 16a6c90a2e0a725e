/*
 * Reads a text file as UTF-8 lines and writes lines back through the atomic writer. Decoding comes
 * first, then the line split; every written line ends with CR LF.
 */
#include "core/TextFile.h"

#include "core/AtomicFile.h"

std::string CTextFile::DecodeText(std::string_view data)
{
    // Only the UTF-8 mark is removed; text with no recognised mark is returned byte for byte.
    if (data.size() >= 3 && data.substr(0, 3) == "\xEF\xBB\xBF") return std::string(data.substr(3));
    const bool bLE = data.size() >= 2 && data.substr(0, 2) == "\xFF\xFE";
    const bool bBE = data.size() >= 2 && data.substr(0, 2) == "\xFE\xFF";
    if (!bLE && !bBE) return std::string(data);
    std::u16string u16;
    u16.reserve(data.size() / 2);
    // Starts after the two-byte mark and drops an odd last byte, e.g. FF FE 41 00 gives "A".
    for (std::size_t i = 2; i + 1 < data.size(); i += 2) {
        const auto b0 = static_cast<unsigned char>(data[i]);
        const auto b1 = static_cast<unsigned char>(data[i + 1]);
        u16 += static_cast<char16_t>(bLE ? (b0 | (b1 << 8)) : ((b0 << 8) | b1));
    }
    return Utf16ToUtf8(u16);
}

void CTextFile::SplitLines(std::string_view strText, CStringArray& aLines)
{
    aLines.clear();
    std::size_t nStart = 0;
    while (nStart < strText.size()) {
        std::size_t n = strText.find('\n', nStart);
        const bool bEnd = n == std::string_view::npos;
        if (bEnd) n = strText.size();
        std::size_t nLen = n - nStart;
        // "a\r\nb" gives "a" and "b"; a CR at the very end with no LF after it is kept.
        if (!bEnd && nLen > 0 && strText[n - 1] == '\r') --nLen;
        aLines.emplace_back(strText.substr(nStart, nLen));
        nStart = n + 1;
    }
}

bool CTextFile::ReadLines(CStringArray& aLines)
{
    aLines.clear();
    m_strError.clear();
    std::string data;
    if (!ReadFileBytes(m_strFile, data, &m_strError, kMaxFileBytes)) return false;
    SplitLines(DecodeText(data), aLines);
    // An empty, readable file gives false with m_strError left empty.
    return !aLines.empty();
}

bool CTextFile::ReadLinesTrim(CStringArray& aLines)
{
    const bool bAny = ReadLines(aLines);
    for (auto& strLine : aLines)
        strLine = TrimRight(strLine);
    return bAny;
}

bool CTextFile::WriteLines(const CStringArray& aLines)
{
    m_strError.clear();
    std::string data;
    if (m_bBOM) data = "\xEF\xBB\xBF";
    for (const auto& strLine : aLines) {
        data += strLine;
        // The last line is ended too, so reading the result back gives the same lines.
        data += "\r\n";
    }
    return WriteFileAtomic(m_strFile, data, &m_strError);
}
