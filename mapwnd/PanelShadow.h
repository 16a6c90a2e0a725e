#pragma once
// Drawing helpers of the map's information panels: the drop shadow under a
// panel drawn off screen, and the outlined text of the clock, the sunrise and
// sunset panel and the space-weather panel. The map window keeps one of each
// as members.
#include "mapwnd/OutlinedText.h"
#include "platform/gfx/Effects.h"
#include "platform/gfx/RenderTarget.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

class CAppearanceSettings;
class CTerravaneWnd;
struct CColourF;

// The window's appearance record, or the default one when it has none.
const CAppearanceSettings& PanelAppearance(const CTerravaneWnd& wnd);
// An appearance colour as a drawing colour.
gfx::ColorF PanelColour(const CColourF& c);

class CPanelShadow {
public:
    // Draws the off-screen panel at (fLeft, fTop) lying on its soft shadow,
    // moved by the offsets (note: y before x). The caller then counts its
    // panel as the box enlarged by the offsets to the right and downwards.
    void DrawPanelShadow(gfx::CRenderTarget& target, gfx::CBitmapRenderTarget& offscreen, float fOffsetY,
                         float fOffsetX, float fLeft, float fTop);

    float m_fShadowOffset = 5.f; // used for both x and y by the panels
    float m_fBlurStdDev = 3.f;
    gfx::ColorF m_shadowColour{0.f, 0.f, 0.f, 0.75f};
    unsigned GetBuildCount() const { return m_nBuilds; }

private:
    // The composed panel is kept while the panel's picture and offsets stay.
    uint64_t m_nHash = 0;
    float m_fDx = 0.f, m_fDy = 0.f;
    gfx::EffectImage m_composed;
    unsigned m_nBuilds = 0;
};

class COutlinedTextStyles {
public:
    static constexpr int kCount = 11; // 0, 1, 3: clock (0 = ghost digits); 10: space weather; others: sunrise
    static constexpr const char* kFamilies = "Consolas,Lucida console,Courier New";

    // The appearance's panel background (outline) and text (fill) colours.
    void SetColours(uint32_t clrBack, uint32_t clrText);
    // Text centred on (fX, fY); fFontSize 0 keeps the style's cached size.
    void DrawOutlinedText(gfx::CRenderTarget& target, int nStyle, std::string_view svText, float fFontSize, float fX,
                          float fY);
    // Text whose layout box starts at pt, in its own style (opaque colours).
    void DrawOutlinedTextAt(gfx::CRenderTarget& target, std::string_view svText, gfx::PointF pt, float fFontSize);
    // Forgets a style's format and effect (a new panel font, say).
    void ResetStyle(int nStyle);

private:
    struct Style {
        float fSize = 0.f;
        std::unique_ptr<gfx::CTextFormat> pFormat;
        std::unique_ptr<COutlinedTextEffect> pEffect;
        uint32_t clrBack = 0, clrText = 0; // colours the effect was made with
    };
    void Draw(gfx::CRenderTarget& target, Style& style, int nAlpha, std::string_view svText, float fFontSize,
              gfx::PointF pt, bool bCentred);
    std::array<Style, kCount + 1> m_styles; // the last one serves DrawOutlinedTextAt
    uint32_t m_clrBack = 0, m_clrText = 0xFFFFFF;
    std::unique_ptr<gfx::CSolidColorBrush> m_pDefaultBrush;
    CCustomTextRenderer m_renderer;
};
