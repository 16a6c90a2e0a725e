/*
 * Image effects computed on the CPU, working on EffectImage values: a bitmap plus its offset in
 * DIPs. Each effect makes a new bitmap and returns it with an offset that keeps its content in
 * place in DIP space. Pixel positions come from offset times pixels-per-DIP, floored with a small
 * epsilon. Blurs run three box passes over float planes held in per-thread scratch, which
 * ReleaseBlurScratch frees for the calling thread. The composition functions first place both
 * inputs on one pixel grid that covers them both.
 */
#include "platform/gfx/Effects.h"

#include "platform/gfx/CairoUtil.h"
#include "platform/gfx/Parallel.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace gfx {

namespace {

// Widths of three box filters whose succession approximates a Gaussian of
// standard deviation sigma (in pixels).
void BoxRadii(float fSigma, int anRadius[3])
{
    // This is the classic three-box fit to a Gaussian. For sigma 2: the ideal width is sqrt(17),
    // about 4.12, giving wl = 3 and wu = 5. mIdeal is 1.5, which rounds to 2, so the radii come
    // out as {1, 1, 2}.
    const double wIdeal = std::sqrt(12.0 * fSigma * fSigma / 3.0 + 1.0);
    int wl = int(std::floor(wIdeal));
    // A box must have odd width to be centred on a pixel.
    if (wl % 2 == 0) --wl;
    const int wu = wl + 2;
    // m is how many passes use the smaller width, so that the total variance of the three boxes
    // matches sigma squared.
    const double mIdeal = (12.0 * fSigma * fSigma - 3.0 * wl * wl - 12.0 * wl - 9.0) / (-4.0 * wl - 4.0);
    const int m = int(std::lround(mIdeal));
    for (int i = 0; i < 3; ++i)
        anRadius[i] = ((i < m ? wl : wu) - 1) / 2;
}

// One box pass along rows: dst[x] = mean of src[x - r .. x + r] (zero outside).
void BoxRows(const float* src, float* dst, int w, int h, int r)
{
    const float fScale = 1.f / float(2 * r + 1);
    for (int y = 0; y < h; ++y) {
        const float* s = src + size_t(y) * w;
        float* d = dst + size_t(y) * w;
        float acc = 0.f;
        // Primes the sum with s[0..r-1]; the first loop step then adds s[r], giving the window for
        // x = 0. Pixels before the row count as zero.
        for (int x = 0; x < std::min(r, w); ++x)
            acc += s[x];
        for (int x = 0; x < w; ++x) {
            if (x + r < w) acc += s[x + r];
            d[x] = acc * fScale;
            // Removes the pixel that leaves the window, so each output costs one add and one
            // subtract, whatever r is.
            if (x - r >= 0) acc -= s[x - r];
        }
    }
}

// One box pass along columns, row by row with an accumulator line, in
// stripes of columns that stay in the cache.
void BoxCols(const float* src, float* dst, int w, int h, int r)
{
    const float fScale = 1.f / float(2 * r + 1);
    // The accumulator holds one stripe of columns (at most 128) on the stack, and each source row
    // is read contiguously.
    constexpr int kStripe = 128;
    const int nStripes = (w + kStripe - 1) / kStripe;
    for (int k = 0; k < nStripes; ++k) {
        const int x0 = k * kStripe, x1 = std::min(w, x0 + kStripe), n = x1 - x0;
        float acc[kStripe] = {};
        for (int y = 0; y < std::min(r, h); ++y)
            for (int x = 0; x < n; ++x)
                acc[x] += src[size_t(y) * w + x0 + x];
        for (int y = 0; y < h; ++y) {
            if (y + r < h) {
                const float* s = src + size_t(y + r) * w + x0;
                for (int x = 0; x < n; ++x)
                    acc[x] += s[x];
            }
            float* d = dst + size_t(y) * w + x0;
            for (int x = 0; x < n; ++x)
                d[x] = acc[x] * fScale;
            if (y - r >= 0) {
                const float* s = src + size_t(y - r) * w + x0;
                for (int x = 0; x < n; ++x)
                    acc[x] -= s[x];
            }
        }
    }
}

// Float planes kept per thread: large allocations would cost page faults
// on every call. Two serve every blur (a channel and the box passes'
// intermediate): the channels are blurred and stored one after another.
std::vector<float>& Scratch(int n)
{
    // Index 0 holds the channel being blurred and index 1 the intermediate between row and column
    // passes. Both only grow until ReleaseBlurScratch.
    thread_local std::vector<float> planes[2];
    return planes[n];
}

void BlurPlane(std::vector<float>& plane, int w, int h, float fSigmaPx)
{
    if (fSigmaPx <= 0.f) return;
    int anR[3];
    BoxRadii(fSigmaPx, anR);
    std::vector<float>& tmp = Scratch(1);
    // tmp may be larger than the plane; only its first w * h values are used.
    if (tmp.size() < plane.size()) tmp.resize(plane.size());
    for (int i = 0; i < 3; ++i) {
        // A radius of 0 is a one-pixel box, which changes nothing, so that pass is skipped.
        if (anR[i] <= 0) continue;
        BoxRows(plane.data(), tmp.data(), w, h, anR[i]);
        // The column pass writes back into plane, so each of the three passes starts from the last
        // one's result.
        BoxCols(tmp.data(), plane.data(), w, h, anR[i]);
    }
}

int Pad(float fSigmaPx)
{
    // Three sigmas hold nearly all of a Gaussian's weight. For example, sigma 2.5 gives a pad of 8
    // pixels.
    return fSigmaPx > 0.f ? int(std::ceil(3.f * fSigmaPx)) : 0;
}

// Channel c (0 = blue .. 3 = alpha) of a bitmap into a padded float plane.
void ToPlane(const CBitmap& bmp, int nShift, int pad, int W, int H, std::vector<float>& plane)
{
    plane.resize(size_t(W) * H);
    const SizeU s = bmp.GetPixelSize();
    const uint32_t* p = bmp.Pixels();
    std::fill(plane.begin(), plane.begin() + size_t(pad) * W, 0.f);
    // The top and bottom pad rows are cleared here; the side pads are cleared row by row below.
    std::fill(plane.end() - ptrdiff_t(size_t(pad) * W), plane.end(), 0.f);
    for (uint32_t y = 0; y < s.height; ++y) {
        float* row = plane.data() + size_t(y + pad) * W;
        std::fill(row, row + pad, 0.f);
        std::fill(row + pad + s.width, row + W, 0.f);
        const uint32_t* src = p + size_t(y) * s.width;
        for (uint32_t x = 0; x < s.width; ++x)
            row[x + pad] = float((src[x] >> nShift) & 0xFF);
    }
}

inline uint32_t ClampByte(float v)
{
    // Rounds to nearest, so 127.6 becomes 128; out-of-range values clamp to 0 or 255.
    return v <= 0.f ? 0u : (v >= 255.f ? 255u : uint32_t(v + 0.5f));
}

CBitmap NewLike(const CBitmap& like, int w, int h)
{
    // Create returns an empty bitmap for a size of 0, so each side is raised to at least 1.
    return CBitmap::Create(uint32_t(std::max(w, 1)), uint32_t(std::max(h, 1)), like.GetPixelsPerDip());
}

// The padded pixel grid of a blur's output.
struct BlurGrid {
    float k = 1.f, fSigma = 0.f;
    int pad = 0, W = 0, H = 0;
    CBitmap out;
    bool Prepare(const EffectImage& in, float fStdDevDips)
    {
        if (!in.bitmap) return false;
        k = in.bitmap.GetPixelsPerDip();
        // The deviation is converted from DIPs to pixels. For example, 2 DIPs at 1.5 pixels per
        // DIP is sigma 3, pad 9, and a 100x50 input becomes 118x68.
        fSigma = fStdDevDips * k;
        pad = Pad(fSigma);
        const SizeU s = in.bitmap.GetPixelSize();
        W = int(s.width) + 2 * pad, H = int(s.height) + 2 * pad;
        out = NewLike(in.bitmap, W, H);
        return out.IsValid();
    }
    EffectImage Result(const EffectImage& in) const
    {
        // The padding grows the image up and left, so the offset moves back by pad / k DIPs (9 /
        // 1.5 = 6 in the example) to keep the content in place.
        return {out, {in.offset.x - float(pad) / k, in.offset.y - float(pad) / k}};
    }
};

} // namespace

void ReleaseBlurScratch()
{
    for (int n = 0; n < 2; ++n)
        std::vector<float>().swap(Scratch(n));
}

namespace {
// Blurs channels 3 (alpha) down to nLast (0 = all four).
EffectImage BlurChannels(const EffectImage& in, float fStdDevDips, int nLast)
{
    BlurGrid g;
    if (!g.Prepare(in, fStdDevDips)) return {};
    const int W = g.W, H = g.H, pad = g.pad;
    const float fSigma = g.fSigma;
    CBitmap& out = g.out;
    // Alpha first: each colour is kept within it (premultiplied).
    std::vector<float>& plane = Scratch(0);
    uint32_t* d = out.Pixels();
    const size_t n = size_t(W) * H;
    // With nLast 3 only alpha is blurred, so the colour bytes stay zero.
    for (int c = 3; c >= nLast; --c) {
        ToPlane(in.bitmap, 8 * c, pad, W, H, plane);
        BlurPlane(plane, W, H, fSigma);
        if (c == 3) {
            // The alpha pass sets the whole pixel, which clears the colour bytes before the later
            // passes OR theirs in.
            for (size_t i = 0; i < n; ++i)
                d[i] = ClampByte(plane[i]) << 24;
        } else {
            for (size_t i = 0; i < n; ++i)
                d[i] |= std::min(ClampByte(plane[i]), d[i] >> 24) << (8 * c);
        }
    }
    // Written straight into the pixels, so Cairo must be told before it draws them.
    out.MarkDirty();
    return g.Result(in);
}
} // namespace

EffectImage GaussianBlur(const EffectImage& in, float fStdDevDips)
{
    return BlurChannels(in, fStdDevDips, 0);
}

EffectImage GaussianBlurAlpha(const EffectImage& in, float fStdDevDips)
{
    return BlurChannels(in, fStdDevDips, 3);
}

EffectImage Shadow(const EffectImage& in, float fStdDevDips, ColorF colour)
{
    BlurGrid g;
    if (!g.Prepare(in, fStdDevDips)) return {};
    const int W = g.W, H = g.H, pad = g.pad;
    const float fSigma = g.fSigma;
    CBitmap& out = g.out;
    std::vector<float>& alpha = Scratch(0);
    ToPlane(in.bitmap, 24, pad, W, H, alpha);
    BlurPlane(alpha, W, H, fSigma);
    const float fa = std::clamp(colour.a, 0.f, 1.f);
    const float fr = std::clamp(colour.r, 0.f, 1.f), fg = std::clamp(colour.g, 0.f, 1.f),
                fb = std::clamp(colour.b, 0.f, 1.f);
    uint32_t* d = out.Pixels();
    for (size_t i = 0; i < size_t(W) * H; ++i) {
        // The shadow takes only the input's shape, tinted by the colour. For example, blurred
        // alpha 200 with colour alpha 0.5 gives a = 100, and full red then gives a red byte of
        // 100, premultiplied.
        const float a = alpha[i] * fa; // 0..255
        d[i] = (ClampByte(a) << 24) | (ClampByte(a * fr) << 16) | (ClampByte(a * fg) << 8) | ClampByte(a * fb);
    }
    out.MarkDirty();
    return g.Result(in);
}

EffectImage PointSpecular(const EffectImage& in, const PointSpecularParams& prm, const EffectImage* pWhere)
{
    if (!in.bitmap) return {};
    const float k = in.bitmap.GetPixelsPerDip();
    const SizeU s = in.bitmap.GetPixelSize();
    const int W = int(s.width), H = int(s.height);
    CBitmap out = NewLike(in.bitmap, W, H);
    if (!out) return {};
    const uint32_t* src = in.bitmap.Pixels();
    // The alpha is edge-clamped, so the Sobel kernel at the border repeats the outermost pixels.
    auto A = [&](int x, int y) {
        x = std::clamp(x, 0, W - 1);
        y = std::clamp(y, 0, H - 1);
        return float(src[size_t(y) * W + x] >> 24) / 255.f;
    };
    // The light position is converted to pixels, measured from this bitmap's top-left pixel,
    // because Lx below subtracts pixel indices.
    const float lx = prm.lightX * k, ly = prm.lightY * k, lz = prm.lightZ * k;
    const float ss = prm.surfaceScale;
    uint32_t* d = out.Pixels();
    // pWhere on this image's pixel grid, placed as a composition places it.
    const bool bWhere = pWhere && pWhere->bitmap;
    const SizeU sWhere = bWhere ? pWhere->bitmap.GetPixelSize() : SizeU{};
    // The epsilon makes an offset such as 2.9999 pixels, left over from float arithmetic, floor to
    // 3.
    auto at = [k](float f) { return int(std::floor(f * k + 1e-3f)); };
    // This image's column x falls on pWhere's column x + nWhereDx. For example, offsets of 10 and
    // 4 DIPs at k = 1 give 6, so x = 0 reads pWhere's column 6.
    const int nWhereDx = bWhere ? at(in.offset.x) - at(pWhere->offset.x) : 0;
    const int nWhereDy = bWhere ? at(in.offset.y) - at(pWhere->offset.y) : 0;
    // A Sobel normal, two square roots and a power per pixel: dearer than a
    // pixel copy by far, so a smaller image already pays for the team.
    const int nThreads = ParallelThreads(size_t(W) * size_t(H), kParallelMinPixels / 16);
#pragma omp parallel for num_threads(nThreads) if (nThreads > 1)
    for (int y = 0; y < H; ++y) {
        const uint32_t* where = nullptr; // pWhere's row y, at this image's x = 0
        int x0 = 0, x1 = W;
        if (bWhere) {
            const int wy = y + nWhereDy;
            // Rows outside pWhere stay transparent, as Create made them.
            if (wy < 0 || wy >= int(sWhere.height)) continue;
            where = pWhere->bitmap.Pixels() + size_t(wy) * sWhere.width;
            x0 = std::max(0, -nWhereDx), x1 = std::min(W, int(sWhere.width) - nWhereDx);
        }
        for (int x = x0; x < x1; ++x) {
            if (where && (where[x + nWhereDx] >> 24) == 0) continue;
            // Sobel normal of the height map (surface scale x alpha).
            const float nx = -ss / 4.f *
                             ((A(x + 1, y - 1) + 2.f * A(x + 1, y) + A(x + 1, y + 1)) -
                              (A(x - 1, y - 1) + 2.f * A(x - 1, y) + A(x - 1, y + 1)));
            const float ny = -ss / 4.f *
                             ((A(x - 1, y + 1) + 2.f * A(x, y + 1) + A(x + 1, y + 1)) -
                              (A(x - 1, y - 1) + 2.f * A(x, y - 1) + A(x + 1, y - 1)));
            // The normal is (nx, ny, 1), unnormalised; its length is divided out in ndoth.
            const float nlen = std::sqrt(nx * nx + ny * ny + 1.f);
            const float z = ss * A(x, y);
            // The surface point is (x, y, surfaceScale * alpha), and L runs from it to the light.
            float Lx = lx - float(x), Ly = ly - float(y), Lz = lz - z;
            const float llen = std::sqrt(Lx * Lx + Ly * Ly + Lz * Lz);
            if (llen > 0.f) Lx /= llen, Ly /= llen, Lz /= llen;
            // This is the half vector between the light and a viewer along +z.
            float Hx = Lx, Hy = Ly, Hz = Lz + 1.f;
            const float hlen = std::sqrt(Hx * Hx + Hy * Hy + Hz * Hz);
            float ndoth = hlen > 0.f ? (nx * Hx + ny * Hy + Hz) / (nlen * hlen) : 0.f;
            // Surfaces facing away from the half vector get no highlight instead of a negative
            // one.
            ndoth = std::max(ndoth, 0.f);
            const float f = prm.specularConstant * std::pow(ndoth, prm.specularExponent);
            const float r = std::min(1.f, f * prm.colour.r), g = std::min(1.f, f * prm.colour.g),
                        b = std::min(1.f, f * prm.colour.b);
            // Alpha is the strongest channel, so no channel exceeds it. For example, (0.8, 0.4, 0)
            // gives a = 0.8 and a premultiplied red of 0.64 * 255, about 163.
            const float a = std::max(r, std::max(g, b));
            // straight (r, g, b, a) -> premultiplied
            d[size_t(y) * W + x] = (ClampByte(a * 255.f) << 24) | (ClampByte(r * a * 255.f) << 16) |
                                   (ClampByte(g * a * 255.f) << 8) | ClampByte(b * a * 255.f);
        }
    }
    out.MarkDirty();
    return {out, in.offset};
}

namespace {
// The pixel rectangle covering both images, in the first image's pixel grid.
struct Union {
    int x0, y0, x1, y1;
};
// Empty images are skipped; with both empty the rectangle stays inverted, so callers check for
// that first.
Union Bounds(const EffectImage& a, const EffectImage& b, float k)
{
    auto lo = [k](float f) { return int(std::floor(f * k + 1e-3f)); };
    const SizeU sa = a.bitmap.GetPixelSize(), sb = b.bitmap.GetPixelSize();
    Union u{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (const auto* p : {&a, &b}) {
        if (!p->bitmap) continue;
        const SizeU s = p == &a ? sa : sb;
        const int x = lo(p->offset.x), y = lo(p->offset.y);
        u.x0 = std::min(u.x0, x), u.y0 = std::min(u.y0, y);
        u.x1 = std::max(u.x1, x + int(s.width)), u.y1 = std::max(u.y1, y + int(s.height));
    }
    return u;
}

void PaintAt(cairo_t* cr, const EffectImage& img, const Union& u, float k, cairo_operator_t op)
{
    cairo_set_operator(cr, op);
    // The image's pixel position minus the union's origin puts it on the shared grid.
    cairo_set_source_surface(cr, img.bitmap.GetSurface(), std::floor(img.offset.x * k + 1e-3f) - u.x0,
                             std::floor(img.offset.y * k + 1e-3f) - u.y0);
    cairo_paint(cr);
}
} // namespace

EffectImage Composite(const EffectImage& dst, const EffectImage& src, CompositeMode mode)
{
    if (!dst.bitmap && !src.bitmap) return {};
    const CBitmap& like = dst.bitmap ? dst.bitmap : src.bitmap;
    const float k = like.GetPixelsPerDip();
    const Union u = Bounds(dst, src, k);
    CBitmap out = NewLike(like, u.x1 - u.x0, u.y1 - u.y0);
    if (!out) return {};
    cairo_t* cr = cairo_create(out.GetSurface());
    // The destination is copied exactly; only the source uses the mode's operator.
    if (dst.bitmap) PaintAt(cr, dst, u, k, CAIRO_OPERATOR_SOURCE);
    if (src.bitmap) PaintAt(cr, src, u, k, CairoOperator(mode));
    cairo_destroy(cr);
    // The union's pixel origin, converted back to DIPs, is the result's offset.
    return {out, {float(u.x0) / k, float(u.y0) / k}};
}

EffectImage ArithmeticComposite(const EffectImage& dst, const EffectImage& src, float c1, float c2, float c3, float c4)
{
    if (!dst.bitmap && !src.bitmap) return {};
    const CBitmap& like = dst.bitmap ? dst.bitmap : src.bitmap;
    const float k = like.GetPixelsPerDip();
    const Union u = Bounds(dst, src, k);
    const int W = u.x1 - u.x0, H = u.y1 - u.y0;
    // Both inputs on the common grid.
    auto place = [&](const EffectImage& img) {
        // A missing input becomes a transparent bitmap of the union's size, so the formula still
        // sees zeros there.
        CBitmap b = NewLike(like, W, H);
        if (b && img.bitmap) {
            cairo_t* cr = cairo_create(b.GetSurface());
            PaintAt(cr, img, u, k, CAIRO_OPERATOR_SOURCE);
            cairo_destroy(cr);
        }
        return b;
    };
    CBitmap a = place(dst), b = place(src);
    if (!a || !b) return {};
    const uint32_t* pa = a.Pixels();
    const uint32_t* pb = b.Pixels();
    // Each pixel's channels are read into ch before pd[i] is stored, so writing into a does not
    // disturb later reads.
    uint32_t* pd = a.Pixels(); // written in place, pixel by pixel
    for (size_t i = 0; i < size_t(W) * H; ++i) {
        float ch[4];
        for (int c = 0; c < 4; ++c) {
            const float x = float((pa[i] >> (8 * c)) & 0xFF) / 255.f, y = float((pb[i] >> (8 * c)) & 0xFF) / 255.f;
            // The formula works on premultiplied channels in 0..1. For example, c2 = c3 = 0.5 with
            // c1 = c4 = 0 averages the two images.
            ch[c] = std::clamp(c1 * x * y + c2 * x + c3 * y + c4, 0.f, 1.f);
        }
        const uint32_t alpha = ClampByte(ch[3] * 255.f);
        uint32_t v = alpha << 24;
        for (int c = 0; c < 3; ++c)
            v |= std::min(ClampByte(ch[c] * 255.f), alpha) << (8 * c);
        pd[i] = v;
    }
    a.MarkDirty();
    return {a, {float(u.x0) / k, float(u.y0) / k}};
}

EffectImage AffineTransform(const EffectImage& in, const Matrix3x2F& m, Interpolation interpolation)
{
    if (!in.bitmap) return {};
    if (m.m11 == 1.f && m.m12 == 0.f && m.m21 == 0.f && m.m22 == 1.f)
        return {in.bitmap, {in.offset.x + m.dx, in.offset.y + m.dy}};
    const float k = in.bitmap.GetPixelsPerDip();
    const SizeF s = in.bitmap.GetSize();
    // Bounds of the transformed input rectangle (DIPs).
    float l = 1e30f, t = 1e30f, r = -1e30f, b = -1e30f;
    for (PointF p : {PointF{0, 0}, PointF{s.width, 0}, PointF{0, s.height}, PointF{s.width, s.height}}) {
        const PointF q = m.TransformPoint({p.x + in.offset.x, p.y + in.offset.y});
        l = std::min(l, q.x), t = std::min(t, q.y), r = std::max(r, q.x), b = std::max(b, q.y);
    }
    // The left and top edges snap down to whole pixels, so the output's origin lies on the pixel
    // grid.
    l = std::floor(l * k) / k, t = std::floor(t * k) / k;
    CBitmap out = NewLike(in.bitmap, int(std::ceil((r - l) * k)), int(std::ceil((b - t) * k)));
    if (!out) return {};
    cairo_t* cr = cairo_create(out.GetSurface());
    cairo_scale(cr, k, k);
    cairo_translate(cr, -l, -t);
    cairo_matrix_t cm;
    cairo_matrix_init(&cm, m.m11, m.m12, m.m21, m.m22, m.dx, m.dy);
    cairo_transform(cr, &cm);
    cairo_translate(cr, in.offset.x, in.offset.y);
    // Read from the last call backwards: source pixels become DIPs, shift by the input offset,
    // pass through m, shift by the output's corner and scale back to pixels.
    cairo_scale(cr, 1.0 / k, 1.0 / k);
    cairo_set_source_surface(cr, in.bitmap.GetSurface(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CairoFilter(interpolation));
    cairo_paint(cr);
    cairo_destroy(cr);
    return {out, {l, t}};
}

EffectImage Tile(const EffectImage& in, const RectF& rcSrc, SizeF size)
{
    if (!in.bitmap || rcSrc.IsEmpty()) return {};
    const float k = in.bitmap.GetPixelsPerDip();
    CBitmap out = NewLike(in.bitmap, int(std::ceil(size.width * k)), int(std::ceil(size.height * k)));
    // The source rectangle is cut out at pixel resolution, rounded, in the bitmap's own DIP
    // coordinates; the image offset plays no part.
    CBitmap part = NewLike(in.bitmap, int(std::lround(rcSrc.Width() * k)), int(std::lround(rcSrc.Height() * k)));
    if (!out || !part) return {};
    cairo_t* cr = cairo_create(part.GetSurface());
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    // Shifting by the negative corner places rcSrc's top-left pixel at part's origin.
    cairo_set_source_surface(cr, in.bitmap.GetSurface(), -std::round(rcSrc.left * k), -std::round(rcSrc.top * k));
    cairo_paint(cr);
    cairo_destroy(cr);
    cr = cairo_create(out.GetSurface());
    cairo_set_source_surface(cr, part.GetSurface(), 0, 0);
    // The repeat tiles part from out's origin across the requested size.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_REPEAT);
    cairo_paint(cr);
    cairo_destroy(cr);
    return {out, in.offset};
}

EffectImage DropShadow(const CBitmap& panel, float fStdDevDips, ColorF colour, float fDxDips, float fDyDips)
{
    EffectImage shadow = Shadow(AsEffectImage(panel), fStdDevDips, colour);
    // A translation only changes the shadow's offset, so this step copies no pixels.
    shadow = AffineTransform(shadow, Matrix3x2F::Translation(fDxDips, fDyDips));
    // The panel is drawn over its own shadow; the result covers both.
    return Composite(shadow, AsEffectImage(panel), CompositeMode::SourceOver);
}

TrimmedImage Trim(const EffectImage& image)
{
    // A fully transparent image yields an empty bitmap with the whole image's offset and DIP size.
    TrimmedImage t{{}, image.offset, image.bitmap.GetSize(), 0, 0};
    if (!image.bitmap) return t;
    const SizeU s = image.bitmap.GetPixelSize();
    const int W = int(s.width), H = int(s.height);
    const uint32_t* p = image.bitmap.Pixels();
    // Premultiplied: a pixel that shows has a byte other than zero.
    int x0 = W, y0 = H, x1 = -1, y1 = -1;
    for (int y = 0; y < H; ++y) {
        const uint32_t* row = p + size_t(y) * size_t(W);
        int a = 0;
        // In premultiplied pixels, only a word of all zeros is invisible.
        while (a < W && row[a] == 0)
            ++a;
        if (a == W) continue;
        int b = W - 1;
        // This cannot run past the row start, because row[a] is known to be nonzero.
        while (row[b] == 0)
            --b;
        x0 = std::min(x0, a), x1 = std::max(x1, b);
        // Rows are scanned downwards, so the last visible row seen is the bottom one.
        y0 = std::min(y0, y), y1 = y;
    }
    if (x1 < 0) return t;
    if (x0 == 0 && y0 == 0 && x1 == W - 1 && y1 == H - 1) {
        // With nothing to trim, the bitmap's pixels are shared instead of copied.
        t.bitmap = image.bitmap;
        return t;
    }
    t.bitmap = NewLike(image.bitmap, x1 - x0 + 1, y1 - y0 + 1);
    if (!t.bitmap) return t;
    uint32_t* d = t.bitmap.Pixels();
    const size_t nRow = size_t(x1 - x0 + 1);
    for (int y = y0; y <= y1; ++y)
        std::copy_n(p + size_t(y) * size_t(W) + size_t(x0), nRow, d + size_t(y - y0) * nRow);
    t.bitmap.MarkDirty();
    // The offset and size stay those of the whole image; nLeft and nTop give the trimmed part's
    // pixel position within it.
    t.nLeft = x0, t.nTop = y0;
    return t;
}

} // namespace gfx
