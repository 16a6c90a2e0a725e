#pragma once
// Outlined text: glyph outlines stroked with an outline brush, then filled
// with a fill brush. COutlinedTextEffect carries the colours and width,
// CCustomTextRenderer draws a layout plainly or with an effect, and
// COutlinedTextLabel packages format, effect and renderer for one centred
// caption (the zone captions).
#include "platform/gfx/Brush.h"
#include "platform/gfx/RenderTarget.h"
#include "platform/gfx/Text.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>

class CCustomEffect {
public:
    virtual ~CCustomEffect() = default;
    int m_nEffectType = 1;       // 1: outlined text; anything else is declined
    bool m_bRightToLeft = false; // kept for the glyph outline; no caller sets it
};

class COutlinedTextEffect : public CCustomEffect {
public:
    COutlinedTextEffect(uint32_t clrOutline, int nOutlineAlpha, uint32_t clrFill, int nFillAlpha, float fOutlineWidth);
    // Makes the two brushes (colour values 0x00BBGGRR, alphas 0..255).
    bool Create();
    void Destroy();
    bool IsValid() const { return m_pOutlineBrush && m_pFillBrush; }

    uint32_t m_clrOutline = 0;
    int m_nOutlineAlpha = 255;
    uint32_t m_clrFill = 0;
    int m_nFillAlpha = 255;
    float m_fOutlineWidth = 1.f;
    std::unique_ptr<gfx::CSolidColorBrush> m_pOutlineBrush;
    std::unique_ptr<gfx::CSolidColorBrush> m_pFillBrush;
};

class CCustomTextRenderer {
public:
    void SetRenderTarget(gfx::CRenderTarget* pTarget) { m_pTarget = pTarget; }
    gfx::CRenderTarget* GetRenderTarget() const { return m_pTarget; }
    void SetDefaultBrush(const gfx::CBrush* pBrush) { m_pDefaultBrush = pBrush; }

    // Draws the layout with its box at the origin: without a context plainly
    // with the default brush; with an outlined-text effect outlined. A context
    // of another type (or an effect without brushes) draws nothing: false.
    bool Draw(const gfx::CTextLayout& layout, gfx::PointF origin, const CCustomEffect* pContext) const;

private:
    gfx::CRenderTarget* m_pTarget = nullptr;
    const gfx::CBrush* m_pDefaultBrush = nullptr;
};

class COutlinedTextLabel {
public:
    // Draws the text centred on (x, y) on m_pTarget. Each text is drawn once
    // into a small image (per quarter-pixel position) and that image is
    // painted from then on: outlining glyphs is dear and the same captions
    // come back every recalculation. A change of any style field below or of
    // the target's scale starts the cache again.
    void Draw(double x, double y, std::string_view svText);
    // CreateTextFormat with the label's families, size and weight.
    void CreateTextFormat();

    bool m_bCreated = false;
    float m_fSize = 12.f;
    uint32_t m_clrFill = 0xFFFFFF;
    uint32_t m_clrOutline = 0;
    int m_nFillAlpha = 255;
    int m_nOutlineAlpha = 255;
    gfx::CRenderTarget* m_pTarget = nullptr;
    std::unique_ptr<COutlinedTextEffect> m_pEffect;
    std::unique_ptr<gfx::CTextFormat> m_pFormat;
    CCustomTextRenderer m_renderer;
    std::string m_strFamilies = "Consolas,Lucida console,Courier New";
    float m_fOutlineWidth = 1.f;
    int m_nWeight = 700;

private:
    void DrawDirect(double x, double y, std::string_view svText);

    struct CSpriteDeleter {
        void operator()(cairo_surface_t* p) const;
    };
    struct CSprite {
        std::unique_ptr<cairo_surface_t, CSpriteDeleter> pSurface;
        int cx = 0, cy = 0; // the text's centre in the image, device pixels
    };
    using Style = std::tuple<float, uint32_t, uint32_t, int, int, std::string, float, int, double, const void*>;
    static constexpr size_t kMaxSprites = 4096;

    std::unique_ptr<gfx::CSolidColorBrush> m_pDefaultBrush;
    Style m_spriteStyle{};
    std::unordered_map<std::string, CSprite> m_sprites; // by text and quarter-pixel position
};
