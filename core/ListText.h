#pragma once
// A report list as aligned plain text, for "view as text" exports: one line
// of headers, a line of "-" as long as it, and one line per row, every column
// padded to its widest text (in characters, UTF-8 aware) and the columns
// joined by two blanks.
//
// Padding by alignment: right-aligned text gets blanks on the left; centred
// text gets one blank on each side until it is at least as wide as the column
// and then keeps the column's width of characters from its left; left-aligned
// text gets blanks on the right, except in the last column. Trailing blanks
// are removed from each line unless the line holds nothing but blanks. With
// check boxes, the first column's cells (not its header) start "[X] " or
// "[_] ", which count towards its width.
#include <filesystem>
#include <string>
#include <vector>

#include "core/ListRows.h"
#include "core/MyString.h"

enum class EListAlign { Left, Right, Centre };

// The alignment of a header's format value: 1 right, 2 centre, anything else
// (0, and 3, which some headers report) left.
EListAlign ListAlignFromFormat(int nFormat);

struct SListTextColumn {
    std::string strHeader; // at most 255 characters are used
    EListAlign eAlign = EListAlign::Left;
    int nSubItem = 0; // the row cell this column shows
};

// Columns in display order.
CStringArray FormatListTextLines(const std::vector<SListTextColumn>& aColumns, const CListRows& rows, bool bCheckBoxes);

// Pads one text to nWidth characters by the rules above (bLast: the last
// column, where left-aligned text is not padded).
std::string PadListText(const std::string& strText, std::size_t nWidth, EListAlign eAlign, bool bLast);

// Writes the lines (UTF-8, CR LF) through the atomic writer; false with a
// reason in pstrError when the file cannot be written.
bool WriteListTextFile(const std::filesystem::path& path, const CStringArray& aLines, std::string* pstrError = nullptr);
