#include "mapwnd/LightingEffect.h"

uint64_t HashBitmap(const gfx::CBitmap& bitmap)
{
    uint64_t h = 1469598103934665603ull;
    const gfx::SizeU s = bitmap.GetPixelSize();
    const uint32_t* p = bitmap.Pixels();
    if (!p) return h;
    const size_t n = size_t(s.width) * s.height;
    for (size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return h ^ (uint64_t(s.width) << 32 | s.height);
}

void CLightingEffect::Draw(gfx::CRenderTarget& target, gfx::CBitmapRenderTarget& offscreen, float fSize, float fDx,
                           float fDy, float fX, float fY)
{
    const gfx::CBitmap text = offscreen.GetBitmap();
    if (!text) return;
    const uint64_t nHash = HashBitmap(text);
    if (&target != m_pTarget || nHash != m_nHash || fSize != m_fSize || fDx != m_fDx || fDy != m_fDy ||
        text.GetPixelSize().width != m_size.width || text.GetPixelSize().height != m_size.height) {
        m_pTarget = &target;
        m_nHash = nHash;
        m_size = text.GetPixelSize();
        m_fSize = fSize, m_fDx = fDx, m_fDy = fDy;
        ++m_nBuilds;
        const gfx::EffectImage input = gfx::AsEffectImage(text);
        gfx::PointSpecularParams light;
        light.lightX = 300.f, light.lightY = -1000.f, light.lightZ = 3000.f;
        light.specularExponent = 20.f, light.surfaceScale = 5.f, light.specularConstant = 0.75f;
        // The light is kept only where the text is (below), so it is worked
        // out only there, from the blurred alpha alone (its height map).
        const gfx::EffectImage highlight =
            gfx::PointSpecular(gfx::GaussianBlurAlpha(input, BlurForSize(fSize)), light, &input);
        const gfx::EffectImage clipped = gfx::Composite(input, highlight, gfx::CompositeMode::SourceIn);
        const gfx::EffectImage lit = gfx::ArithmeticComposite(input, clipped, 0.f, 1.f, 1.f, 0.f);
        gfx::EffectImage shadow = gfx::Shadow(input, 3.f, {0.f, 0.f, 0.f, 0.625f});
        shadow = gfx::AffineTransform(shadow, gfx::Matrix3x2F::Translation(fDx, fDy));
        const gfx::EffectImage shadowed = gfx::Composite(shadow, input, gfx::CompositeMode::SourceOver);
        m_bMade = bool(lit.bitmap);
        m_packed = {};
        m_kept = gfx::Trim(gfx::Composite(shadowed, lit, gfx::CompositeMode::SourceOver));
        // Kept pictures are made seldom (a new second in the first minute,
        // then a new minute): the blur planes are not held in between.
        gfx::ReleaseBlurScratch();
    }
    DrawKept(target, fX, fY);
}

void CLightingEffect::Pack()
{
    if (!m_kept.bitmap) return;
    // A result is packed once; packing it again only drops the pixels.
    if (m_packed.IsEmpty()) m_packed = gfx::Pack(m_kept.bitmap);
    if (!m_packed.IsEmpty()) m_kept.bitmap = {};
}

bool CLightingEffect::DrawKept(gfx::CRenderTarget& target, float fX, float fY)
{
    if (!m_bMade) return false;
    if (!m_kept.bitmap && !m_packed.IsEmpty()) {
        m_kept.bitmap = gfx::Unpack(m_packed);
        if (!m_kept.bitmap) { // made again by the next Draw
            m_bMade = false, m_pTarget = nullptr, m_packed = {};
            return false;
        }
    }
    target.DrawImagePart(m_kept.bitmap, {fX + m_kept.offset.x, fY + m_kept.offset.y}, m_kept.size, m_kept.nLeft,
                         m_kept.nTop);
    return true;
}
