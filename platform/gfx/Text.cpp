/*
 * Lays out text with Pango and manages which fonts fontconfig knows. CTextFormat turns a family,
 * fallback list, size, weight, style and stretch into a PangoFontDescription. CTextLayout lays the
 * text out on a per-thread unhinted context, and GetPangoOffset places the resulting block in the
 * layout box so metrics and overhangs come out relative to that box. Font files are added either
 * at once or on a worker whose shared future is kept in g_worker; the lookups, the additions and
 * each thread's first layout context wait for that future. g_fontMutex serialises fontconfig calls
 * and guards a lower-case family cache that every addition marks stale.
 */
#include "platform/gfx/Text.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <mutex>
#include <set>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace gfx {

namespace {

// Held around fontconfig calls and around g_familiesLower and g_bFamiliesValid.
std::mutex g_fontMutex;
std::set<std::string> g_familiesLower; // cache of fontconfig's families
// Cleared by AddToFontconfig after each addition, so the next FontFamilyExists rebuilds the cache.
bool g_bFamiliesValid = false;

// What one addition of font files found.
struct FontAddition {
    bool bOk = true;
    std::vector<std::string> astrFamilies;
    std::string strError;
    double fMilliseconds = 0.0;
};

std::mutex g_workerMutex;                  // guards g_worker
// Each start captures the one before it, so additions run one after another in the order they were
// started.
std::shared_future<FontAddition> g_worker; // the last addition started on a thread of its own

// Before fontconfig or Pango is used: a started addition has ended.
void WaitForFontWorker()
{
    // The future is copied under the lock and waited on outside it, so a new start is not blocked
    // by this wait; waiting on a deferred future runs its work on this thread.
    std::shared_future<FontAddition> worker;
    {
        std::lock_guard<std::mutex> lock(g_workerMutex);
        worker = g_worker;
    }
    if (worker.valid()) worker.wait();
}

// Only ASCII letters are folded; other bytes, including those of UTF-8 letters, are left as they
// are.
std::string Lower(std::string_view sv)
{
    std::string s(sv);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// The caller must hold g_fontMutex. A font with several family names adds each of them, and the
// list is then sorted and deduplicated, so two faces of one family give a single entry.
std::vector<std::string> ListFamiliesLocked()
{
    std::vector<std::string> out;
    FcPattern* pat = FcPatternCreate();
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fs = FcFontList(nullptr, pat, os);
    if (fs) {
        for (int i = 0; i < fs->nfont; ++i) {
            FcChar8* s = nullptr;
            for (int k = 0; FcPatternGetString(fs->fonts[i], FC_FAMILY, k, &s) == FcResultMatch; ++k)
                out.emplace_back(reinterpret_cast<const char*>(s));
        }
        FcFontSetDestroy(fs);
    }
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// One Pango context per thread for layouts: unhinted metrics, so that a text
// measures the same on every target and at every scale.
PangoContext* LayoutContext()
{
    // Holder releases the thread's context when the thread ends.
    struct Holder {
        PangoContext* pCtx = nullptr;
        ~Holder()
        {
            if (pCtx) g_object_unref(pCtx);
        }
    };
    thread_local Holder h;
    if (!h.pCtx) {
        // Only the call that creates a thread's context waits for a started addition.
        WaitForFontWorker();
        h.pCtx = pango_font_map_create_context(pango_cairo_font_map_get_default());
        cairo_font_options_t* fo = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(h.pCtx, fo);
        cairo_font_options_destroy(fo);
        pango_cairo_context_set_resolution(h.pCtx, 96.0);
        // Fractional glyph positions keep widths from snapping to whole units.
        pango_context_set_round_glyph_positions(h.pCtx, FALSE);
    }
    return h.pCtx;
}

// Pango units per DIP: every extent is divided by it, so a Pango width of 12 * PANGO_SCALE reads
// as 12 DIPs.
constexpr float kPango = float(PANGO_SCALE);

} // namespace

CTextFormat::CTextFormat(std::string strFamily, float fSize, int nWeight, FontStyle style, int nStretch,
                         std::string strFallback)
    : m_strFamily(std::move(strFamily)), m_strFallback(std::move(strFallback)), m_fSize(fSize), m_nWeight(nWeight),
      m_style(style), m_nStretch(nStretch)
{
    // Builds m_pDesc once; copies duplicate the description instead of rebuilding it, so families
    // set by SetRenderFamilies survive a copy.
    Build();
}

CTextFormat::~CTextFormat()
{
    if (m_pDesc) pango_font_description_free(m_pDesc);
}

CTextFormat::CTextFormat(const CTextFormat& o)
    : m_strFamily(o.m_strFamily), m_strFallback(o.m_strFallback), m_fSize(o.m_fSize), m_nWeight(o.m_nWeight),
      m_style(o.m_style), m_nStretch(o.m_nStretch), m_textAlignment(o.m_textAlignment),
      m_paragraphAlignment(o.m_paragraphAlignment), m_wordWrapping(o.m_wordWrapping),
      m_pDesc(pango_font_description_copy(o.m_pDesc))
{
}

CTextFormat& CTextFormat::operator=(const CTextFormat& o)
{
    if (this != &o) {
        // The new description is made before the old one is freed.
        PangoFontDescription* p = pango_font_description_copy(o.m_pDesc);
        if (m_pDesc) pango_font_description_free(m_pDesc);
        m_pDesc = p;
        m_strFamily = o.m_strFamily;
        m_strFallback = o.m_strFallback;
        m_fSize = o.m_fSize;
        m_nWeight = o.m_nWeight;
        m_style = o.m_style;
        m_nStretch = o.m_nStretch;
        m_textAlignment = o.m_textAlignment;
        m_paragraphAlignment = o.m_paragraphAlignment;
        m_wordWrapping = o.m_wordWrapping;
    }
    return *this;
}

void CTextFormat::Build()
{
    m_pDesc = pango_font_description_new();
    std::string strFamilies = m_strFamily;
    // For example family "Consolas" with fallback "monospace" gives "Consolas,monospace"; an empty
    // family gives just "monospace".
    if (!m_strFallback.empty()) strFamilies += (strFamilies.empty() ? "" : ",") + m_strFallback;
    pango_font_description_set_family(m_pDesc, strFamilies.c_str());
    // NaN, infinite, zero and negative sizes draw at 1 DIP, while m_fSize keeps the given value
    // for GetFontSize.
    const float fSize = (std::isfinite(m_fSize) && m_fSize > 0.f) ? m_fSize : 1.f;
    // An absolute size is the em height in device units, so 12 DIPs becomes 12 * PANGO_SCALE.
    pango_font_description_set_absolute_size(m_pDesc, double(fSize) * PANGO_SCALE);
    pango_font_description_set_weight(m_pDesc, PangoWeight(std::clamp(m_nWeight, 100, 1000)));
    pango_font_description_set_style(m_pDesc, m_style == FontStyle::Italic    ? PANGO_STYLE_ITALIC
                                              : m_style == FontStyle::Oblique ? PANGO_STYLE_OBLIQUE
                                                                              : PANGO_STYLE_NORMAL);
    // Stretch 1..9 maps onto Pango's 0..8, so the normal stretch 5 becomes 4,
    // PANGO_STRETCH_NORMAL.
    pango_font_description_set_stretch(m_pDesc, PangoStretch(std::clamp(m_nStretch, 1, 9) - 1));
}

void CTextFormat::SetRenderFamilies(const std::string& strFamilies)
{
    // Only the description changes; m_strFamily and m_strFallback are untouched, so the reported
    // family stays the same.
    pango_font_description_set_family(m_pDesc, strFamilies.c_str());
}

CTextLayout::CTextLayout(std::string_view svText, const CTextFormat& format, float fMaxWidth, float fMaxHeight)
    : m_strText(svText), m_fMaxWidth(fMaxWidth), m_fMaxHeight(fMaxHeight), m_textAlignment(format.GetTextAlignment()),
      m_paragraphAlignment(format.GetParagraphAlignment()), m_wordWrapping(format.GetWordWrapping())
{
    // The layout uses the calling thread's context.
    m_pLayout = pango_layout_new(LayoutContext());
    pango_layout_set_font_description(m_pLayout, format.GetDescription());
    // Invalid UTF-8 would make Pango complain and show boxes: repair it.
    if (!g_utf8_validate(m_strText.data(), gssize(m_strText.size()), nullptr)) {
        // m_strText keeps the repaired text, so the byte offsets Pango reports in GetMetrics index
        // the same bytes.
        gchar* p = g_utf8_make_valid(m_strText.data(), gssize(m_strText.size()));
        m_strText = p;
        g_free(p);
    }
    pango_layout_set_text(m_pLayout, m_strText.data(), int(m_strText.size()));
    // Alignment and wrapping were copied from the format at construction; changing the format
    // later does not reach this layout.
    Apply();
}

CTextLayout::~CTextLayout()
{
    if (m_pLayout) g_object_unref(m_pLayout);
}

void CTextLayout::SetMaxWidth(float f)
{
    m_fMaxWidth = f;
    Apply();
}

void CTextLayout::SetMaxHeight(float f)
{
    // The height does not shape the Pango layout, only the offset and metrics, so no Apply is
    // needed.
    m_fMaxHeight = f;
}

void CTextLayout::Apply()
{
    PangoAlignment align = PANGO_ALIGN_LEFT;
    if (m_textAlignment == TextAlignment::Trailing)
        align = PANGO_ALIGN_RIGHT;
    else if (m_textAlignment == TextAlignment::Center)
        align = PANGO_ALIGN_CENTER;
    pango_layout_set_alignment(m_pLayout, align);
    // Justified keeps left alignment and lets Pango stretch the lines.
    pango_layout_set_justify(m_pLayout, m_textAlignment == TextAlignment::Justified);
    // A width of 0, infinity or 1e6 and above turns wrapping off; below 1e6 the product with
    // kPango stays well within int.
    const bool bWrap =
        m_wordWrapping == WordWrapping::Wrap && std::isfinite(m_fMaxWidth) && m_fMaxWidth > 0.f && m_fMaxWidth < 1e6f;
    if (bWrap) {
        pango_layout_set_width(m_pLayout, int(m_fMaxWidth * kPango));
        pango_layout_set_wrap(m_pLayout, PANGO_WRAP_WORD_CHAR);
    } else {
        // With no width Pango aligns the lines only against the widest one, so GetPangoOffset
        // places the whole block horizontally.
        pango_layout_set_width(m_pLayout, -1);
    }
}

PointF CTextLayout::GetPangoOffset() const
{
    PangoRectangle logical;
    pango_layout_get_extents(m_pLayout, nullptr, &logical);
    PointF off;
    // When a width is set Pango already places the lines within it, so only the vertical offset
    // applies.
    if (pango_layout_get_width(m_pLayout) < 0) {
        // No wrapping: Pango aligns the lines among themselves; place the
        // block in the layout box.
        const float fSpare = m_fMaxWidth - float(logical.width) / kPango;
        if (m_textAlignment == TextAlignment::Trailing)
            off.x = fSpare;
        else if (m_textAlignment == TextAlignment::Center)
            off.x = fSpare / 2.f;
    }
    // For example a 100 DIP box and 40 DIPs of lines with Far give off.y = 60; Near leaves 0.
    const float fSpareY = m_fMaxHeight - float(logical.height) / kPango;
    if (m_paragraphAlignment == ParagraphAlignment::Far)
        off.y = fSpareY;
    else if (m_paragraphAlignment == ParagraphAlignment::Center)
        off.y = fSpareY / 2.f;
    return off;
}

TextMetrics CTextLayout::GetMetrics() const
{
    TextMetrics m;
    PangoRectangle logical;
    pango_layout_get_extents(m_pLayout, nullptr, &logical);
    const PointF off = GetPangoOffset();
    // Pango's logical extents are relative to the layout origin; adding the offset makes them
    // relative to the layout box.
    m.left = float(logical.x) / kPango + off.x;
    m.top = float(logical.y) / kPango + off.y;
    m.widthIncludingTrailingWhitespace = float(logical.width) / kPango;
    m.height = float(logical.height) / kPango;
    m.layoutWidth = m_fMaxWidth;
    m.layoutHeight = m_fMaxHeight;
    m.lineCount = uint32_t(pango_layout_get_line_count(m_pLayout));

    // Width without the white space that ends each line.
    int nMax = 0;
    for (GSList* l = pango_layout_get_lines_readonly(m_pLayout); l; l = l->next) {
        PangoLayoutLine* line = static_cast<PangoLayoutLine*>(l->data);
        PangoRectangle lineLogical;
        pango_layout_line_get_extents(line, nullptr, &lineLogical);
        // start_index and length are byte offsets into the text handed to Pango, which is
        // m_strText, so they index it directly.
        int nEnd = line->start_index + line->length;
        int k = nEnd;
        // Steps back over the spaces, tabs and line breaks that end the line.
        while (k > line->start_index && (m_strText[size_t(k - 1)] == ' ' || m_strText[size_t(k - 1)] == '\t' ||
                                         m_strText[size_t(k - 1)] == '\n' || m_strText[size_t(k - 1)] == '\r'))
            --k;
        int nWidth = lineLogical.width;
        if (k < nEnd) {
            int x = 0;
            // The width runs from the line's left edge to the leading edge of the first trailing
            // white-space byte, clamped to the line's logical width.
            pango_layout_line_index_to_x(line, k, FALSE, &x);
            nWidth = std::clamp(x - lineLogical.x, 0, lineLogical.width);
        }
        nMax = std::max(nMax, nWidth);
    }
    m.width = float(nMax) / kPango;
    return m;
}

int CTextLayout::GetUnknownGlyphCount() const
{
    // Counts the characters for which no font has a glyph.
    return pango_layout_get_unknown_glyphs_count(m_pLayout);
}

OverhangMetrics CTextLayout::GetOverhangMetrics() const
{
    PangoRectangle ink;
    pango_layout_get_extents(m_pLayout, &ink, nullptr);
    const PointF off = GetPangoOffset();
    const float l = float(ink.x) / kPango + off.x, t = float(ink.y) / kPango + off.y;
    const float r = l + float(ink.width) / kPango, b = t + float(ink.height) / kPango;
    // For example ink starting at x = -2 gives left 2, and ink ending at 105 in a 100 DIP box
    // gives right 5.
    return {-l, -t, r - m_fMaxWidth, b - m_fMaxHeight};
}

bool FontFamilyExists(std::string_view svFamily)
{
    if (svFamily.empty()) return false;
    WaitForFontWorker();
    std::lock_guard<std::mutex> lock(g_fontMutex);
    // Rebuilt lazily, on the first query after an addition marked it stale.
    if (!g_bFamiliesValid) {
        g_familiesLower.clear();
        for (const std::string& s : ListFamiliesLocked())
            g_familiesLower.insert(Lower(s));
        g_bFamiliesValid = true;
    }
    return g_familiesLower.count(Lower(svFamily)) != 0;
}

std::string MatchFontFamily(std::string_view svFamilies)
{
    WaitForFontWorker();
    FcPattern* pPattern = FcPatternCreate();
    if (!pPattern) return {};
    size_t nStart = 0;
    // The <= lets the piece after the last comma be read too; "A, B" yields "A" and "B", and empty
    // pieces as in "A,,B" are skipped.
    while (nStart <= svFamilies.size()) {
        const size_t nEnd = std::min(svFamilies.find(',', nStart), svFamilies.size());
        std::string strFamily(svFamilies.substr(nStart, nEnd - nStart));
        // Only spaces are trimmed; a piece of nothing but spaces becomes empty.
        strFamily.erase(0, strFamily.find_first_not_of(' '));
        strFamily.erase(strFamily.find_last_not_of(' ') + 1);
        if (!strFamily.empty()) {
            // FontFamilyExists takes g_fontMutex itself, so it is called before this function
            // locks.
            if (FontFamilyExists(strFamily)) {
                FcPatternDestroy(pPattern);
                return strFamily;
            }
            // Families that do not exist go into the pattern in list order, so fontconfig's
            // substitution considers each of them.
            FcPatternAddString(pPattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(strFamily.c_str()));
        }
        nStart = nEnd + 1;
    }
    std::string strMatch;
    {
        std::lock_guard<std::mutex> lock(g_fontMutex);
        // Config substitution and then default substitution prepare the pattern for FcFontMatch,
        // all under g_fontMutex.
        FcConfigSubstitute(nullptr, pPattern, FcMatchPattern);
        FcDefaultSubstitute(pPattern);
        FcResult result = FcResultNoMatch;
        if (FcPattern* pMatch = FcFontMatch(nullptr, pPattern, &result)) {
            FcChar8* s = nullptr;
            if (FcPatternGetString(pMatch, FC_FAMILY, 0, &s) == FcResultMatch) strMatch = reinterpret_cast<const char*>(s);
            FcPatternDestroy(pMatch);
        }
    }
    FcPatternDestroy(pPattern);
    return strMatch;
}

std::vector<std::string> GetFontFamilies()
{
    WaitForFontWorker();
    std::lock_guard<std::mutex> lock(g_fontMutex);
    return ListFamiliesLocked();
}

namespace {

int ApplicationFontCount(FcConfig* pConfig)
{
    // New application fonts are appended, so the count before an addition is the index of the
    // first new font.
    const FcFontSet* pSet = FcConfigGetFonts(pConfig, FcSetApplication);
    return pSet ? pSet->nfont : 0;
}

// Adds the families of the application fonts from nFrom on whose file has
// the name strFileName (any file when empty); false when there is none.
// A family added to the list unless it is there already.
void AddFamily(std::vector<std::string>& astrFamilies, std::string strFamily)
{
    // A linear search keeps the first-seen order.
    if (std::find(astrFamilies.begin(), astrFamilies.end(), strFamily) == astrFamilies.end())
        astrFamilies.push_back(std::move(strFamily));
}

// Returns true when a matching font is found even without a family name; with pFamilies null it
// only checks presence.
bool CollectFamilies(FcConfig* pConfig, int nFrom, const std::string& strFileName, std::vector<std::string>* pFamilies)
{
    const FcFontSet* pSet = FcConfigGetFonts(pConfig, FcSetApplication);
    bool bFound = false;
    for (int i = nFrom; pSet && i < pSet->nfont; ++i) {
        FcChar8* s = nullptr;
        if (!strFileName.empty()) {
            if (FcPatternGetString(pSet->fonts[i], FC_FILE, 0, &s) != FcResultMatch ||
                std::filesystem::path(reinterpret_cast<const char*>(s)).filename() != strFileName)
                continue;
        }
        bFound = true;
        // bFound is set before the family lookup, so a font without a family name still counts as
        // found.
        if (!pFamilies || FcPatternGetString(pSet->fonts[i], FC_FAMILY, 0, &s) != FcResultMatch) continue;
        AddFamily(*pFamilies, reinterpret_cast<const char*>(s));
    }
    return bFound;
}

std::string NotAFont(const std::filesystem::path& path)
{
    return "'" + path.string() + "' is not a readable font file";
}

// Without a valid cache of a folder fontconfig reads each of its files, one
// after the other: the disk gets them all at once first.
void ReadAhead(const std::vector<std::filesystem::path>& aPaths)
{
    for (const std::filesystem::path& path : aPaths) {
        // Failures are skipped because this is only a hint to the kernel; fontconfig reports
        // unreadable files itself.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_WILLNEED);
        ::close(fd);
    }
}

// The fontconfig half of an addition (the first call sets fontconfig up).
bool AddToFontconfig(const std::vector<std::filesystem::path>& aPaths, std::vector<std::string>* pFamilies,
                     std::string* pstrError, const std::filesystem::path& folder)
{
    std::lock_guard<std::mutex> lock(g_fontMutex);
    bool bOk = true;
    FcConfig* pConfig = FcConfigGetCurrent();
    if (!folder.empty() && !aPaths.empty()) {
        // With a valid cache fontconfig reads no font file, so the read-ahead is only done when
        // the cache is not valid.
        if (!FcDirCacheValid(reinterpret_cast<const FcChar8*>(folder.c_str()))) ReadAhead(aPaths);
        // Only fonts appended by this folder are searched for the listed files.
        const int nBefore = ApplicationFontCount(pConfig);
        if (!FcConfigAppFontAddDir(pConfig, reinterpret_cast<const FcChar8*>(folder.c_str()))) {
            if (pstrError) *pstrError = "fontconfig cannot read the font folder '" + folder.string() + "'";
            bOk = false;
        }
        // Every listed file must show up among the new fonts; the first one missing ends the loop
        // with its message.
        for (size_t i = 0; bOk && i < aPaths.size(); ++i) {
            if (!CollectFamilies(pConfig, nBefore, aPaths[i].filename().string(), pFamilies)) {
                if (pstrError) *pstrError = NotAFont(aPaths[i]);
                bOk = false;
            }
        }
    } else {
        // Each file is read once, by fontconfig itself: the families come
        // from the patterns it appended to the application's font set.
        for (const std::filesystem::path& path : aPaths) {
            // Counting before each file makes each file's families come from its own patterns.
            const int nBefore = ApplicationFontCount(pConfig);
            if (!FcConfigAppFontAddFile(pConfig, reinterpret_cast<const FcChar8*>(path.c_str()))) {
                if (pstrError) *pstrError = NotAFont(path);
                bOk = false;
                // The files added before the failing one stay added.
                break;
            }
            CollectFamilies(pConfig, nBefore, {}, pFamilies);
        }
    }
    // Marked stale even on failure, since earlier files may have been added.
    g_bFamiliesValid = false;
    return bOk;
}

// Pango's font map of the calling thread (each thread has its own) forgets
// what it learnt from fontconfig before.
void MakePangoSeeNewFonts()
{
    PangoFontMap* pMap = pango_cairo_font_map_get_default();
    // Only a fontconfig-based map has a configuration to reload; any other map is left alone.
    if (PANGO_IS_FC_FONT_MAP(pMap)) pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(pMap));
}

FontAddition AddOnWorker(const std::vector<std::filesystem::path>& aPaths, const std::filesystem::path& folder,
                         const std::shared_future<FontAddition>& previous)
{
    // Waiting here chains the additions; a deferred previous one runs on this thread.
    if (previous.valid()) previous.wait();
    const auto tStart = std::chrono::steady_clock::now();
    FontAddition addition;
    // Only fontconfig is touched here; Pango is refreshed by the thread that calls
    // FinishAddingPrivateFontFiles, since each thread has its own font map.
    addition.bOk = AddToFontconfig(aPaths, &addition.astrFamilies, &addition.strError, folder);
    addition.fMilliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - tStart).count();
    return addition;
}

} // namespace

bool AddPrivateFontFiles(const std::vector<std::filesystem::path>& aPaths, std::vector<std::string>* pFamilies,
                         std::string* pstrError, const std::filesystem::path& folder)
{
    // Waiting first keeps this addition from overtaking one already started.
    WaitForFontWorker();
    const bool bOk = AddToFontconfig(aPaths, pFamilies, pstrError, folder);
    MakePangoSeeNewFonts();
    return bOk;
}

void StartAddingPrivateFontFiles(std::vector<std::filesystem::path> aPaths, std::filesystem::path folder)
{
    std::lock_guard<std::mutex> lock(g_workerMutex);
    // The previous future is captured under g_workerMutex, so the new addition waits for it.
    auto add = [aPaths = std::move(aPaths), folder = std::move(folder), previous = g_worker] {
        return AddOnWorker(aPaths, folder, previous);
    };
    try {
        // std::async throws std::system_error when it cannot start a thread.
        g_worker = std::async(std::launch::async, std::move(add)).share();
    } catch (const std::system_error&) {
        // No thread to be had: the first wait does the work.
        g_worker = std::async(std::launch::deferred, std::move(add)).share();
    }
}

bool FinishAddingPrivateFontFiles(std::vector<std::string>* pFamilies, std::string* pstrError, double* pfMilliseconds)
{
    std::shared_future<FontAddition> worker;
    {
        std::lock_guard<std::mutex> lock(g_workerMutex);
        worker = g_worker;
    }
    FontAddition addition;
    // get hands back the stored result, and assigning it copies it, so each call answers the same
    // again; with nothing started the defaults give true and no families.
    if (worker.valid()) addition = worker.get();
    MakePangoSeeNewFonts();
    if (pFamilies)
        for (std::string& strFamily : addition.astrFamilies)
            AddFamily(*pFamilies, std::move(strFamily));
    if (pstrError && !addition.bOk) *pstrError = addition.strError;
    // Stays 0 when no addition was started.
    if (pfMilliseconds) *pfMilliseconds = addition.fMilliseconds;
    return addition.bOk;
}

} // namespace gfx
