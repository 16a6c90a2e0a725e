#pragma once
// Text formats and layouts over Pango, measured the way DirectWrite measures:
// sizes are in DIPs (font size = em height in DIPs), a layout lies in a box of
// a maximum width and height, text and paragraph alignment place the lines in
// that box (paragraph alignment Center centres the lines vertically), and the
// metrics and overhangs below keep DirectWrite's definitions. Text is always
// plain text (never markup).
#include "platform/gfx/GfxTypes.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

typedef struct _PangoLayout PangoLayout;
typedef struct _PangoFontDescription PangoFontDescription;

namespace gfx {

enum class FontStyle { Normal, Oblique, Italic };
enum class TextAlignment { Leading, Trailing, Center, Justified };
enum class ParagraphAlignment { Near, Far, Center };
enum class WordWrapping { Wrap, NoWrap };

// Weights 100..900 (400 normal, 500 medium, 700 bold); stretch 1..9 (5 normal).
class CTextFormat {
public:
    // strFamily is the family the format reports; strFallback (optional) is a
    // comma-separated list that fontconfig tries after it, for example
    // "monospace", so that a missing family never turns into an arbitrary one.
    CTextFormat(std::string strFamily, float fSize, int nWeight = 400, FontStyle style = FontStyle::Normal,
                int nStretch = 5, std::string strFallback = {});
    ~CTextFormat();
    CTextFormat(const CTextFormat& other);
    CTextFormat& operator=(const CTextFormat& other);

    const std::string& GetFontFamilyName() const { return m_strFamily; }
    float GetFontSize() const { return m_fSize; }
    int GetFontWeight() const { return m_nWeight; }
    FontStyle GetFontStyle() const { return m_style; }
    int GetFontStretch() const { return m_nStretch; }

    void SetTextAlignment(TextAlignment a) { m_textAlignment = a; }
    TextAlignment GetTextAlignment() const { return m_textAlignment; }
    void SetParagraphAlignment(ParagraphAlignment a) { m_paragraphAlignment = a; }
    ParagraphAlignment GetParagraphAlignment() const { return m_paragraphAlignment; }
    void SetWordWrapping(WordWrapping w) { m_wordWrapping = w; }
    WordWrapping GetWordWrapping() const { return m_wordWrapping; }

    // Draws with these families (comma-separated, tried in order) while the
    // format keeps reporting its own family name.
    void SetRenderFamilies(const std::string& strFamilies);

    const PangoFontDescription* GetDescription() const { return m_pDesc; }

private:
    void Build();
    std::string m_strFamily;
    std::string m_strFallback;
    float m_fSize = 12.f;
    int m_nWeight = 400;
    FontStyle m_style = FontStyle::Normal;
    int m_nStretch = 5;
    TextAlignment m_textAlignment = TextAlignment::Leading;
    ParagraphAlignment m_paragraphAlignment = ParagraphAlignment::Near;
    WordWrapping m_wordWrapping = WordWrapping::Wrap;
    PangoFontDescription* m_pDesc = nullptr;
};

// DirectWrite's text metrics: the lines' box relative to the layout box.
// width excludes trailing white space, widthIncludingTrailingWhitespace does
// not; height is the sum of the line heights.
struct TextMetrics {
    float left = 0.f;
    float top = 0.f;
    float width = 0.f;
    float widthIncludingTrailingWhitespace = 0.f;
    float height = 0.f;
    float layoutWidth = 0.f;
    float layoutHeight = 0.f;
    uint32_t maxBidiReorderingDepth = 1;
    uint32_t lineCount = 0;
};

// How far the ink reaches beyond each edge of the layout box (positive:
// outside). Ink box = (-left, -top) .. (layoutWidth + right, layoutHeight + bottom).
struct OverhangMetrics {
    float left = 0.f;
    float top = 0.f;
    float right = 0.f;
    float bottom = 0.f;
};

// A laid-out text; independent of any render target. UI thread only.
class CTextLayout {
public:
    CTextLayout(std::string_view svText, const CTextFormat& format, float fMaxWidth, float fMaxHeight);
    ~CTextLayout();
    CTextLayout(const CTextLayout&) = delete;
    CTextLayout& operator=(const CTextLayout&) = delete;

    const std::string& GetText() const { return m_strText; }
    float GetMaxWidth() const { return m_fMaxWidth; }
    float GetMaxHeight() const { return m_fMaxHeight; }
    void SetMaxWidth(float f);
    void SetMaxHeight(float f);

    TextMetrics GetMetrics() const;
    OverhangMetrics GetOverhangMetrics() const;
    // Characters that no installed font can show (drawn as boxes).
    int GetUnknownGlyphCount() const;

    // The Pango layout and where its origin lies in the layout box.
    PangoLayout* GetPangoLayout() const { return m_pLayout; }
    PointF GetPangoOffset() const;

private:
    void Apply();
    std::string m_strText;
    float m_fMaxWidth = 0.f;
    float m_fMaxHeight = 0.f;
    TextAlignment m_textAlignment = TextAlignment::Leading;
    ParagraphAlignment m_paragraphAlignment = ParagraphAlignment::Near;
    WordWrapping m_wordWrapping = WordWrapping::Wrap;
    PangoLayout* m_pLayout = nullptr;
};

// True when fontconfig really has a family of that name (compared without
// regard to case); fontconfig's silent substitution does not count.
bool FontFamilyExists(std::string_view svFamily);
// Every family name fontconfig knows (system fonts and fonts added below).
std::vector<std::string> GetFontFamilies();
// The installed family that text in a comma-separated family list is drawn
// with: the first listed family that exists, else the one fontconfig
// substitutes for the list ("Consolas" here: a monospace family such as
// "DejaVu Sans Mono"). Empty when fontconfig matches nothing.
std::string MatchFontFamily(std::string_view svFamilies);

// Adds font files to fontconfig for this process only and makes Pango see
// them. Answers the family names found in the files; false (with a message)
// when a file is not a readable font; the files before it stay added.
//
// With a folder (the paths being its font files), fontconfig adds the whole
// folder from its cache of it: the first start reads every file and writes
// the cache into the first writable cache folder of fontconfig's setup (the
// user's ~/.cache/fontconfig), later starts read no font file. A listed file
// that is not among the fonts found is not a readable font.
bool AddPrivateFontFiles(const std::vector<std::filesystem::path>& aPaths, std::vector<std::string>* pFamilies,
                         std::string* pstrError, const std::filesystem::path& folder = {});

// AddPrivateFontFiles in two halves, for a start-up that has other work to do
// meanwhile. The first returns at once: a thread of its own sets fontconfig up
// (its configuration files and the cache of every system font folder, read one
// after the other: on a cold disk cache behind other disk traffic that takes
// hundreds of milliseconds) and then adds the files. The second waits for that
// thread, answers what AddPrivateFontFiles would have answered (again at each
// call) and makes the calling thread's Pango see the fonts. Every function of
// this header that uses fontconfig or Pango waits for the thread first. A
// second start first waits for the previous one.
void StartAddingPrivateFontFiles(std::vector<std::filesystem::path> aPaths, std::filesystem::path folder = {});
// pfMilliseconds (optional): how long the thread took.
bool FinishAddingPrivateFontFiles(std::vector<std::string>* pFamilies, std::string* pstrError,
                                  double* pfMilliseconds = nullptr);

} // namespace gfx
