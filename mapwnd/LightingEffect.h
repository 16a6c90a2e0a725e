#pragma once
// CLightingEffect: raised, lit text with a drop shadow, made from text drawn
// into an off-screen target (the clock's 3D look). The blurred text lights
// itself with a point-specular light; the highlight, clipped to the text, is
// added to it; below lies the text's shadow moved by (dx, dy).
//
// The result is kept and drawn again as long as the off-screen picture, the
// size and the offsets stay the same, so a clock that did not change costs
// one bitmap draw.
#include "platform/gfx/Effects.h"
#include "platform/gfx/PackedBitmap.h"
#include "platform/gfx/RenderTarget.h"

#include <cstdint>

class CLightingEffect {
public:
    void Draw(gfx::CRenderTarget& target, gfx::CBitmapRenderTarget& offscreen, float fSize, float fDx, float fDy,
              float fX, float fY);

    // Draws the kept result again at (fX, fY) without looking at any
    // picture: for a caller that knows by its own key that the picture is the
    // one the result was made from. False when nothing was made yet. A packed
    // result is unpacked first (and stays unpacked until packed again).
    bool DrawKept(gfx::CRenderTarget& target, float fX, float fY);

    // Keeps the result deflated until it is drawn again: for one of many kept
    // results that is drawn seldom (the clock's sixty seconds).
    void Pack();
    bool IsPacked() const { return m_bMade && !m_kept.bitmap && !m_packed.IsEmpty(); }

    // Blur standard deviation of the light's height map for a font size.
    static float BlurForSize(float fSize) { return fSize * 8.f / 230.f; }
    // How many times the effect was built (a new target or a new picture).
    unsigned GetBuildCount() const { return m_nBuilds; }

private:
    const gfx::CRenderTarget* m_pTarget = nullptr;
    unsigned m_nBuilds = 0;
    uint64_t m_nHash = 0;
    gfx::SizeU m_size;
    float m_fSize = 0.f, m_fDx = 0.f, m_fDy = 0.f;
    // Kept as one picture (the text plus its highlight over the text over
    // its shifted shadow), without its transparent borders (the blur's
    // margins), which would otherwise be most of a clock's kept pictures.
    bool m_bMade = false;
    gfx::TrimmedImage m_kept;
    gfx::PackedBitmap m_packed; // the kept bitmap's pixels, once packed
};

// FNV-1a of a bitmap's pixels (to notice that an off-screen picture changed).
uint64_t HashBitmap(const gfx::CBitmap& bitmap);
