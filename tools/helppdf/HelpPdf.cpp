/*
 * Turns a help text into blocks, then into an A4 PDF drawn with Cairo and Pango. ParseHelpText
 * groups source lines into title, heading, bullet, note and paragraph blocks; each block keeps its
 * escaped Pango markup from ToMarkup and its plain source text. WriteHelpPdf opens a Cairo PDF
 * surface and stamps metadata, including the source's keyword from SourceKeyword. It then runs
 * Render twice on one context: first without drawing, to count the pages, then drawing with that
 * count in every footer. Both passes make the same page-break decisions, so the footers' total
 * matches the pages written.
 */
#include "tools/helppdf/HelpPdf.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdio>
#include <memory>
#include <sstream>

namespace helppdf {

namespace {

// A4 in points, and the layout of the page.
constexpr double kPageWidth = 595.28;
constexpr double kPageHeight = 841.89;
constexpr double kMargin = 56.0;
// Space kept free above the bottom margin for the footer, so text stops at 841.89 - 56 - 28 =
// 757.89 points.
constexpr double kFooterGap = 28.0;
constexpr double kBulletIndent = 16.0;
constexpr double kNotePad = 8.0;
constexpr const char* kSans = "DejaVu Sans";
constexpr const char* kMono = "DejaVu Sans Mono";

// Strips spaces, tabs and carriage returns from both ends, so CRLF lines lose their CR. A line of
// only whitespace gives an empty string, which the parser treats as a blank line.
std::string Trim(const std::string& str)
{
    const size_t nFirst = str.find_first_not_of(" \t\r");
    if (nFirst == std::string::npos) return {};
    const size_t nLast = str.find_last_not_of(" \t\r");
    return str.substr(nFirst, nLast - nFirst + 1);
}

// Escapes the three characters Pango markup would parse. Every other byte, including each byte of
// a UTF-8 sequence, is copied as is.
void AppendEscaped(std::string& strOut, char ch)
{
    switch (ch) {
    case '&':
        strOut += "&amp;";
        break;
    case '<':
        strOut += "&lt;";
        break;
    case '>':
        strOut += "&gt;";
        break;
    default:
        strOut += ch;
        break;
    }
}

// *bold* and `mono` into Pango markup; everything else escaped.
std::string ToMarkup(const std::string& strText)
{
    std::string strOut;
    bool bBold = false;
    bool bMono = false;
    // Each marker toggles its style, but only while the other style is closed. A backtick inside
    // bold and an asterisk inside mono stay literal. For example, "`a*b`" gives a mono span
    // holding "a*b".
    for (char ch : strText) {
        if (ch == '`' && !bBold) {
            strOut += bMono ? "</span>" : std::string("<span font_family=\"") + kMono + "\">";
            bMono = !bMono;
        } else if (ch == '*' && !bMono) {
            strOut += bBold ? "</b>" : "<b>";
            bBold = !bBold;
        } else {
            AppendEscaped(strOut, ch);
        }
    }
    // An unclosed marker is closed at the end, so the markup stays well formed: "*x" gives
    // "<b>x</b>". At most one of the two can still be open here.
    if (bMono) strOut += "</span>";
    if (bBold) strOut += "</b>";
    return strOut;
}

// The face and vertical spacing of one block kind, in points. The space before is skipped at the
// top of a page.
struct SFont {
    const char* pszFamily;
    double dSize;
    bool bBold;
    double dSpaceBefore;
    double dSpaceAfter;
};

// Paragraph, and any value not listed, falls through to the plain 10.5 point style.
SFont FontOf(EBlock eKind)
{
    switch (eKind) {
    case EBlock::Title:
        return {kSans, 20.0, true, 0.0, 14.0};
    case EBlock::Heading:
        return {kSans, 13.0, true, 10.0, 5.0};
    case EBlock::Bullet:
        return {kSans, 10.5, false, 0.0, 4.0};
    case EBlock::Note:
        return {kSans, 10.0, false, 4.0, 10.0};
    case EBlock::Paragraph:
        break;
    }
    return {kSans, 10.5, false, 0.0, 8.0};
}

using LayoutPtr = std::unique_ptr<PangoLayout, decltype(&g_object_unref)>;

// Builds a word-wrapped layout dWidth points wide. Pango measures sizes in PANGO_SCALE units,
// hence the scaling. The extra spacing between lines is a quarter of the font size.
LayoutPtr MakeLayout(PangoContext* pContext, const SBlock& block, double dWidth)
{
    LayoutPtr pLayout(pango_layout_new(pContext), &g_object_unref);
    const SFont font = FontOf(block.eKind);
    PangoFontDescription* pDesc = pango_font_description_new();
    pango_font_description_set_family(pDesc, font.pszFamily);
    pango_font_description_set_size(pDesc, static_cast<gint>(font.dSize * PANGO_SCALE));
    pango_font_description_set_weight(pDesc, font.bBold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(pLayout.get(), pDesc);
    pango_font_description_free(pDesc);
    pango_layout_set_width(pLayout.get(), static_cast<int>(dWidth * PANGO_SCALE));
    pango_layout_set_wrap(pLayout.get(), PANGO_WRAP_WORD_CHAR);
    pango_layout_set_spacing(pLayout.get(), static_cast<int>(font.dSize * 0.25 * PANGO_SCALE));
    pango_layout_set_markup(pLayout.get(), block.strText.c_str(), -1);
    return pLayout;
}

// Lays the blocks out on pages; draws them when bDraw, else only counts the
// pages. nPages is the total shown in the footers.
int Render(cairo_t* cr, PangoContext* pContext, const std::vector<SBlock>& aBlocks, const std::string& strTitle,
           bool bDraw, int nPages)
{
    // The last baseline band must end by 757.89 points, and a full-width line is 595.28 - 2 * 56 =
    // 483.28 points.
    const double dBottom = kPageHeight - kMargin - kFooterGap;
    const double dFullWidth = kPageWidth - 2 * kMargin;
    int nPage = 1;
    double y = kMargin;

    // Draws the current page's footer, grey and centred at the bottom margin. The 8 point
    // description replaces the font MakeLayout set for a paragraph. The counting pass draws
    // nothing, so nPages may be 0 there.
    auto footer = [&] {
        if (!bDraw) return;
        const SBlock b{EBlock::Paragraph,
                       ToMarkup(strTitle + "  \xE2\x80\x94  " + std::to_string(nPage) + " / " + std::to_string(nPages)),
                       {}};
        LayoutPtr pLayout = MakeLayout(pContext, b, dFullWidth);
        pango_layout_set_alignment(pLayout.get(), PANGO_ALIGN_CENTER);
        PangoFontDescription* pDesc = pango_font_description_from_string("DejaVu Sans 8");
        pango_layout_set_font_description(pLayout.get(), pDesc);
        pango_font_description_free(pDesc);
        cairo_set_source_rgb(cr, 0.45, 0.45, 0.45);
        cairo_move_to(cr, kMargin, kPageHeight - kMargin);
        pango_cairo_show_layout(cr, pLayout.get());
    };
    // The footer is drawn before nPage is advanced, so each footer shows the number of the page it
    // closes.
    auto newPage = [&] {
        footer();
        if (bDraw) cairo_show_page(cr);
        ++nPage;
        y = kMargin;
    };

    for (const SBlock& block : aBlocks) {
        const SFont font = FontOf(block.eKind);
        // Bullets are indented 16 points and notes 12. Both also give up kNotePad on the right, so
        // a bullet wraps at 483.28 - 16 - 8 = 459.28 points.
        const bool bIndented = block.eKind == EBlock::Bullet || block.eKind == EBlock::Note;
        const double dIndent = block.eKind == EBlock::Bullet ? kBulletIndent
                               : block.eKind == EBlock::Note ? kNotePad + 4.0
                                                             : 0.0;
        const double x = kMargin + dIndent;
        LayoutPtr pLayout = MakeLayout(pContext, block, dFullWidth - dIndent - (bIndented ? kNotePad : 0.0));
        // The space before a block is dropped at the top of a page, so a page never starts with a
        // gap.
        if (y > kMargin) y += font.dSpaceBefore;
        // A heading keeps at least two lines of what follows on its page.
        if (block.eKind == EBlock::Heading && y + 3 * 2 * font.dSize > dBottom) newPage();

        // The block is walked line by line, so a block can break across pages between any two of
        // its lines.
        PangoLayoutIter* pIter = pango_layout_get_iter(pLayout.get());
        bool bFirstLine = true;
        do {
            PangoRectangle rcLine;
            pango_layout_iter_get_line_extents(pIter, nullptr, &rcLine);
            // A line's height is its logical height plus a quarter of the font size. At 10.5
            // points that adds 2.625.
            const double dLineHeight = static_cast<double>(rcLine.height) / PANGO_SCALE + font.dSize * 0.25;
            const double dBaseline =
                static_cast<double>(pango_layout_iter_get_baseline(pIter) - rcLine.y) / PANGO_SCALE;
            // A break happens only when something already sits on the page. A line that does not
            // fit even an empty page is drawn anyway, instead of starting page after page.
            if (y + dLineHeight > dBottom && y > kMargin) newPage();
            if (bDraw) {
                // The note's tinted band and its 3 point blue bar are drawn per line, so the frame
                // follows the note across a page break.
                if (block.eKind == EBlock::Note) {
                    cairo_set_source_rgb(cr, 0.93, 0.95, 0.98);
                    cairo_rectangle(cr, kMargin, y - 2.0, dFullWidth, dLineHeight);
                    cairo_fill(cr);
                    cairo_set_source_rgb(cr, 0.25, 0.45, 0.75);
                    cairo_rectangle(cr, kMargin, y - 2.0, 3.0, dLineHeight);
                    cairo_fill(cr);
                }
                if (block.eKind == EBlock::Bullet && bFirstLine) {
                    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
                    cairo_new_path(cr);
                    // The bullet dot, of radius 1.8, sits 5 points inside the margin, a third of
                    // the font size above the first line's baseline. The 6.2832 is one full turn
                    // in radians.
                    cairo_arc(cr, kMargin + 5.0, y + dBaseline - font.dSize * 0.33, 1.8, 0, 6.2832);
                    cairo_fill(cr);
                }
                if (block.eKind == EBlock::Title || block.eKind == EBlock::Heading)
                    cairo_set_source_rgb(cr, 0.10, 0.25, 0.45);
                else
                    cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
                cairo_move_to(cr, x, y + dBaseline);
                pango_cairo_show_layout_line(cr, pango_layout_iter_get_line_readonly(pIter));
            }
            y += dLineHeight;
            bFirstLine = false;
        } while (pango_layout_iter_next_line(pIter));
        pango_layout_iter_free(pIter);

        // The title gets a rule across the full width, 3 points below its last line.
        if (block.eKind == EBlock::Title && bDraw) {
            cairo_set_source_rgb(cr, 0.10, 0.25, 0.45);
            cairo_new_path(cr);
            cairo_set_line_width(cr, 1.0);
            cairo_move_to(cr, kMargin, y + 3.0);
            cairo_line_to(cr, kMargin + dFullWidth, y + 3.0);
            cairo_stroke(cr);
        }
        y += font.dSpaceAfter;
    }
    // The last page's footer and page are emitted here. The count therefore includes that page,
    // and an empty block list still gives one page.
    footer();
    if (bDraw) cairo_show_page(cr);
    return nPage;
}

} // namespace

std::vector<SBlock> ParseHelpText(const std::string& strSource)
{
    std::vector<SBlock> aBlocks;
    std::string strPending;
    EBlock ePending = EBlock::Paragraph;
    // Ends the pending paragraph, bullet or note and resets the kind to Paragraph. Nothing is
    // pushed when no text is pending.
    auto flush = [&] {
        if (!strPending.empty()) aBlocks.push_back({ePending, ToMarkup(strPending), strPending});
        strPending.clear();
        ePending = EBlock::Paragraph;
    };
    std::istringstream in(strSource);
    std::string strLine;
    while (std::getline(in, strLine)) {
        // Indentation is judged on the raw line, before Trim. An indented "- " line continues the
        // current block instead of starting a bullet.
        const bool bIndentedLine = !strLine.empty() && (strLine[0] == ' ' || strLine[0] == '\t');
        const std::string str = Trim(strLine);
        if (str.empty()) {
            flush();
        } else if (str.rfind("## ", 0) == 0) {
            flush();
            aBlocks.push_back({EBlock::Heading, ToMarkup(Trim(str.substr(3))), Trim(str.substr(3))});
        } else if (str.rfind("# ", 0) == 0) {
            flush();
            aBlocks.push_back({EBlock::Title, ToMarkup(Trim(str.substr(2))), Trim(str.substr(2))});
        } else if (str.rfind("- ", 0) == 0 && !bIndentedLine) {
            flush();
            ePending = EBlock::Bullet;
            strPending = Trim(str.substr(2));
        } else if (str.rfind("> ", 0) == 0 || str == ">") {
            if (ePending != EBlock::Note) flush();
            ePending = EBlock::Note;
            const std::string strPart = Trim(str.substr(1));
            strPending += strPending.empty() ? strPart : " " + strPart;
        } else {
            // An unindented plain line ends a bullet and starts a paragraph. After a note it joins
            // the note, since only a blank line or a new marker ends one.
            if (ePending == EBlock::Bullet && !bIndentedLine) flush();
            strPending += strPending.empty() ? str : " " + str;
        }
    }
    flush();
    return aBlocks;
}

std::string SourceHash(const std::string& strSource)
{
    // The 64-bit FNV-1a offset basis and prime. Each byte is XORed in and then multiplied,
    // wrapping modulo 2^64.
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (unsigned char ch : strSource) {
        h ^= ch;
        h *= 0x100000001b3ULL;
    }
    // 16 hex digits plus the terminating NUL.
    char sz[17];
    std::snprintf(sz, sizeof sz, "%016llx", static_cast<unsigned long long>(h));
    return sz;
}

std::string SourceKeyword(const std::string& strSource)
{
    return "source-fnv1a:" + SourceHash(strSource);
}

int WriteHelpPdf(const std::string& strSource, const std::string& strPdfPath, std::string* pstrError)
{
    const std::vector<SBlock> aBlocks = ParseHelpText(strSource);
    std::string strTitle = "Help";
    // The first Title block names the PDF and every footer; "Help" is used when there is none. Its
    // plain text is used, so the metadata holds no markup.
    for (const SBlock& b : aBlocks)
        if (b.eKind == EBlock::Title) {
            strTitle = b.strPlain;
            break;
        }

    cairo_surface_t* pSurface = cairo_pdf_surface_create(strPdfPath.c_str(), kPageWidth, kPageHeight);
    // A path that cannot be opened, such as one inside a missing folder, is reported here. The
    // failed surface is still destroyed.
    if (cairo_surface_status(pSurface) != CAIRO_STATUS_SUCCESS) {
        if (pstrError)
            *pstrError = "cannot create " + strPdfPath + ": " + cairo_status_to_string(cairo_surface_status(pSurface));
        cairo_surface_destroy(pSurface);
        return 0;
    }
    cairo_pdf_surface_set_metadata(pSurface, CAIRO_PDF_METADATA_TITLE, strTitle.c_str());
    cairo_pdf_surface_set_metadata(pSurface, CAIRO_PDF_METADATA_AUTHOR, "Terravane");
    cairo_pdf_surface_set_metadata(pSurface, CAIRO_PDF_METADATA_CREATOR, "Terravane help maker");
    cairo_pdf_surface_set_metadata(pSurface, CAIRO_PDF_METADATA_KEYWORDS, SourceKeyword(strSource).c_str());
    cairo_pdf_surface_set_metadata(pSurface, CAIRO_PDF_METADATA_CREATE_DATE, "2026-01-01T00:00:00Z");
    cairo_pdf_surface_set_metadata(pSurface, CAIRO_PDF_METADATA_MOD_DATE, "2026-01-01T00:00:00Z");

    cairo_t* cr = cairo_create(pSurface);
    PangoContext* pContext = pango_cairo_create_context(cr);
    // At 72 dpi one Pango point equals one unit of the PDF surface, so the constants above are
    // points on the page.
    pango_cairo_context_set_resolution(pContext, 72.0); // one point per unit, as the PDF surface measures
    // The first pass only counts pages, so that the second pass can print "n / total" in each
    // footer.
    const int nPages = Render(cr, pContext, aBlocks, strTitle, false, 0);
    Render(cr, pContext, aBlocks, strTitle, true, nPages);
    g_object_unref(pContext);
    cairo_destroy(cr);
    // Finishing writes out the file. Write errors only surface in the status read after this call.
    cairo_surface_finish(pSurface);
    const cairo_status_t status = cairo_surface_status(pSurface);
    cairo_surface_destroy(pSurface);
    if (status != CAIRO_STATUS_SUCCESS) {
        if (pstrError) *pstrError = "cannot write " + strPdfPath + ": " + cairo_status_to_string(status);
        return 0;
    }
    return nPages;
}

} // namespace helppdf
