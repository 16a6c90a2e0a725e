/*
 * Turns columns and CListRows into padded text lines. Cell texts are gathered header row first.
 * Each column's width is its widest text in characters, and each cell is padded by its column's
 * alignment. A line of dashes then goes under the header. Utf8Left counts characters by UTF-8 lead
 * bytes, so its cuts never split a sequence.
 */
#include "core/ListText.h"

#include <algorithm>

#include "core/TextFile.h"

namespace {

constexpr std::size_t kMaxHeaderChars = 255;

// The first nChars characters of a UTF-8 text.
std::string Utf8Left(const std::string& str, std::size_t nChars)
{
    std::size_t nSeen = 0;
    for (std::size_t i = 0; i < str.size(); ++i) {
        // Continuation bytes (10xxxxxx) belong to the character before. At the lead byte of
        // character nChars+1 the string is cut, so "aé" with nChars 1 gives "a".
        if ((static_cast<unsigned char>(str[i]) & 0xC0) != 0x80) {
            if (nSeen == nChars) return str.substr(0, i);
            ++nSeen;
        }
    }
    return str;
}

std::string TrimRightBlanks(std::string str)
{
    const std::size_t n = str.find_last_not_of(' ');
    if (n != std::string::npos) str.resize(n + 1);
    return str; // a line of blanks only stays as it is
}

} // namespace

EListAlign ListAlignFromFormat(int nFormat)
{
    // Only the two low bits count, so a format of 5 reads as right-aligned.
    switch (nFormat & 3) {
    case 1:
        return EListAlign::Right;
    case 2:
        return EListAlign::Centre;
    default:
        return EListAlign::Left;
    }
}

std::string PadListText(const std::string& strText, std::size_t nWidth, EListAlign eAlign, bool bLast)
{
    const std::size_t nLen = Utf8Length(strText);
    if (nLen >= nWidth && eAlign != EListAlign::Centre) return strText;
    switch (eAlign) {
    case EListAlign::Right:
        return std::string(nWidth - nLen, ' ') + strText;
    case EListAlign::Centre: {
        std::string str = strText;
        std::size_t n = nLen;
        while (n < nWidth) {
            // For "ab" at width 5: " ab " (4), then "  ab  " (6), and Utf8Left keeps "  ab ", the
            // odd blank on the right. A centred text already wider than nWidth is cut to nWidth
            // characters.
            str = " " + str + " ";
            n += 2;
        }
        return Utf8Left(str, nWidth);
    }
    case EListAlign::Left:
        break;
    }
    return bLast ? strText : strText + std::string(nWidth - nLen, ' ');
}

CStringArray FormatListTextLines(const std::vector<SListTextColumn>& aColumns, const CListRows& rows, bool bCheckBoxes)
{
    const std::size_t nColumns = aColumns.size();
    const int nRows = rows.GetCount();

    // The texts, header row first, in display order.
    std::vector<std::vector<std::string>> aTexts(static_cast<std::size_t>(nRows) + 1);
    for (const SListTextColumn& col : aColumns)
        aTexts[0].push_back(Utf8Left(col.strHeader, kMaxHeaderChars));
    for (int r = 0; r < nRows; ++r) {
        auto& astr = aTexts[r + 1];
        for (std::size_t c = 0; c < nColumns; ++c) {
            std::string str = rows.GetItemText(r, aColumns[c].nSubItem);
            // The mark is added before widths are measured, so it widens column 0; the header row
            // gets none.
            if (bCheckBoxes && c == 0) str = (rows.GetCheck(r) ? "[X] " : "[_] ") + str;
            astr.push_back(std::move(str));
        }
    }

    std::vector<std::size_t> anWidth(nColumns, 0);
    for (const auto& astr : aTexts)
        for (std::size_t c = 0; c < nColumns; ++c)
            anWidth[c] = std::max(anWidth[c], Utf8Length(astr[c]));

    CStringArray aLines;
    aLines.reserve(aTexts.size() + 1);
    for (const auto& astr : aTexts) {
        std::string strLine;
        for (std::size_t c = 0; c < nColumns; ++c) {
            if (c > 0) strLine += "  ";
            strLine += PadListText(astr[c], anWidth[c], aColumns[c].eAlign, c + 1 == nColumns);
        }
        aLines.push_back(TrimRightBlanks(std::move(strLine)));
    }
    // The dashes match the trimmed header line's length in characters and go in at index 1,
    // between the header and the first row.
    aLines.insert(aLines.begin() + 1, std::string(Utf8Length(aLines[0]), '-'));
    return aLines;
}

bool WriteListTextFile(const std::filesystem::path& path, const CStringArray& aLines, std::string* pstrError)
{
    CTextFile file(path);
    if (file.WriteLines(aLines)) return true;
    // With a null pstrError the reason is dropped and only the false result reports the failure.
    if (pstrError) *pstrError = file.m_strError;
    return false;
}
