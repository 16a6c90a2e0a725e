#pragma once
// Turns a help text into the PDF the program ships, through Cairo's PDF
// surface and Pango (A4 pages, the program's own layout).
//
// The help text is UTF-8, one block per group of lines:
//   "# Title"        the document's title (first line; also the PDF title)
//   "## Heading"     a section heading
//   "- text"         a bullet item (following indented lines continue it)
//   "> text"         a note, set off in a frame (runs to the next blank line)
//   blank line       ends a paragraph
//   other lines      paragraph text; consecutive lines are joined
// In text, *word* is set in bold and `word` in a monospace face; "<", ">" and
// "&" are taken literally.
//
// The PDF carries the FNV-1a hash of its source as the keyword
// "source-fnv1a:<16 hex digits>", so a test can tell whether a shipped PDF
// still matches its source. Its creation date is fixed, so the same source
// and fonts give the same bytes.
#include <cstdint>
#include <string>
#include <vector>

namespace helppdf {

enum class EBlock { Title, Heading, Paragraph, Bullet, Note };

struct SBlock {
    EBlock eKind;
    std::string strText;  // Pango markup, already escaped
    std::string strPlain; // the source text of the block
};

// The blocks of a help text.
std::vector<SBlock> ParseHelpText(const std::string& strSource);

// FNV-1a (64 bits) of the source, as 16 lower-case hex digits.
std::string SourceHash(const std::string& strSource);
// The keyword the PDF carries for that source.
std::string SourceKeyword(const std::string& strSource);

// Writes the PDF; returns the number of pages, or 0 with pstrError set.
int WriteHelpPdf(const std::string& strSource, const std::string& strPdfPath, std::string* pstrError);

} // namespace helppdf
