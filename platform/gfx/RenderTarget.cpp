/*
 * Wraps a Cairo context as a drawing target measured in DIPs: each drawing call builds a Cairo
 * path or pattern under the matrix of base matrix, DIP scale and user transform, and paints it
 * with the current clip stack. BeginDraw, the clip pushes and the layers each add one cairo_save
 * together with an entry in m_afLayerOpacity, and PopAxisAlignedClip unwinds both together, so
 * every push must be popped (EndDraw and the destructor pop whatever is left). DrawBitmap tries
 * two paths that work on the raw pixels, shared out over threads, before falling back to a single
 * Cairo paint. GetPixels hands out the surface's pixels only when DIPs and device pixels coincide
 * one to one.
 */
#include "platform/gfx/RenderTarget.h"

#include "platform/gfx/CairoUtil.h"
#include "platform/gfx/Parallel.h"
#include "platform/gfx/ScaleLinear.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

namespace gfx {

namespace {

// A linear sample costs several pixel copies: a scaled paint is sampled by
// our own rows, shared out, from this many pixels on.
constexpr std::size_t kScaledPaintMinPixels = 1'000'000;

// Counts bitmap paints whose pixels were shared out over more than one thread. It is a plain
// counter read with relaxed ordering, so it orders no other memory.
std::atomic<long> g_nBandedPaints{0};

} // namespace

long BandedBitmapPaints()
{
    return g_nBandedPaints.load(std::memory_order_relaxed);
}

// Operators not listed here, including CompositeMode::SourceOver, map to CAIRO_OPERATOR_OVER.
cairo_operator_t CairoOperator(CompositeMode m)
{
    switch (m) {
    case CompositeMode::DestinationOver:
        return CAIRO_OPERATOR_DEST_OVER;
    case CompositeMode::SourceIn:
        return CAIRO_OPERATOR_IN;
    case CompositeMode::DestinationIn:
        return CAIRO_OPERATOR_DEST_IN;
    case CompositeMode::SourceOut:
        return CAIRO_OPERATOR_OUT;
    case CompositeMode::DestinationOut:
        return CAIRO_OPERATOR_DEST_OUT;
    case CompositeMode::SourceAtop:
        return CAIRO_OPERATOR_ATOP;
    case CompositeMode::DestinationAtop:
        return CAIRO_OPERATOR_DEST_ATOP;
    case CompositeMode::Xor:
        return CAIRO_OPERATOR_XOR;
    case CompositeMode::Plus:
        return CAIRO_OPERATOR_ADD;
    case CompositeMode::SourceCopy:
        return CAIRO_OPERATOR_SOURCE;
    default:
        return CAIRO_OPERATOR_OVER;
    }
}

CRenderTarget::CRenderTarget(cairo_surface_t* pSurface, SizeF sizeDips, float fPixelsPerDip)
{
    // A surface in an error state leaves m_pCr null, and every drawing call then returns at once.
    if (pSurface && cairo_surface_status(pSurface) == CAIRO_STATUS_SUCCESS)
        Init(cairo_create(pSurface), true, sizeDips, fPixelsPerDip);
}

CRenderTarget::CRenderTarget(cairo_t* pBorrowedContext, SizeF sizeDips, float fPixelsPerDip)
{
    if (pBorrowedContext) {
        // The borrowed context's state is saved here and restored by the destructor, so the caller
        // gets back its matrix, clip and source unchanged.
        cairo_save(pBorrowedContext);
        Init(pBorrowedContext, false, sizeDips, fPixelsPerDip);
    }
}

CRenderTarget::CRenderTarget(const CBitmap& target)
{
    if (target) Init(cairo_create(target.GetSurface()), true, target.GetSize(), target.GetPixelsPerDip());
}

CRenderTarget::~CRenderTarget()
{
    // Pops every clip still pushed, including BeginDraw's own save, before the context is
    // destroyed or restored.
    if (!m_pCr) return;
    while (m_nClipDepth > 0)
        PopAxisAlignedClip();
    if (m_bOwnContext) {
        // Flushing an owned context's surface before destroying it makes the drawn pixels visible
        // to direct readers of the surface.
        cairo_surface_flush(cairo_get_target(m_pCr));
        cairo_destroy(m_pCr);
    } else {
        cairo_restore(m_pCr);
    }
}

void CRenderTarget::Init(cairo_t* pCr, bool bOwn, SizeF sizeDips, float fPixelsPerDip)
{
    m_pCr = pCr;
    m_bOwnContext = bOwn;
    m_size = sizeDips;
    // A scale that is zero or negative becomes 1, so every DIP maps to one pixel and the matrix
    // stays invertible.
    m_fPixelsPerDip = fPixelsPerDip > 0.f ? fPixelsPerDip : 1.f;
    cairo_matrix_t base; // a borrowed context may come with its own matrix
    // The context's matrix at this point becomes the base under every later transform. ApplyMatrix
    // resets to it each time, so user transforms never build up on one another.
    cairo_get_matrix(m_pCr, &base);
    m_adBase[0] = base.xx, m_adBase[1] = base.yx, m_adBase[2] = base.xy;
    m_adBase[3] = base.yy, m_adBase[4] = base.x0, m_adBase[5] = base.y0;
    ApplyMatrix();
}

void CRenderTarget::ApplyMatrix()
{
    // user transform, then DIPs to pixels, then the context's base matrix
    cairo_matrix_t base;
    cairo_matrix_init(&base, m_adBase[0], m_adBase[1], m_adBase[2], m_adBase[3], m_adBase[4], m_adBase[5]);
    cairo_set_matrix(m_pCr, &base);
    cairo_matrix_t m;
    // The user transform is multiplied by the pixels per DIP, translation included. For example dx
    // = 10 DIPs at 1.5 pixels per DIP moves the drawing by 15 pixels.
    cairo_matrix_init(&m, m_transform.m11 * m_fPixelsPerDip, m_transform.m12 * m_fPixelsPerDip,
                      m_transform.m21 * m_fPixelsPerDip, m_transform.m22 * m_fPixelsPerDip,
                      m_transform.dx * m_fPixelsPerDip, m_transform.dy * m_fPixelsPerDip);
    cairo_transform(m_pCr, &m);
    cairo_set_antialias(m_pCr, m_antialias == AntialiasMode::Aliased ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_DEFAULT);
}

SizeU CRenderTarget::GetPixelSize() const
{
    // Rounds to the nearest pixel: 100.4 DIPs at 1.5 pixels per DIP gives 150.6, which becomes
    // 151.
    return {uint32_t(std::lround(m_size.width * m_fPixelsPerDip)),
            uint32_t(std::lround(m_size.height * m_fPixelsPerDip))};
}

void CRenderTarget::BeginDraw()
{
    if (!m_pCr) return;
    cairo_save(m_pCr);
    ++m_nClipDepth;
    // The value -1 marks a save that is neither a clip nor a layer. PopAxisAlignedClip just
    // restores it, and GetPixels does not count it as a pushed clip.
    m_afLayerOpacity.push_back(-1.f); // marks the draw's own save
}

bool CRenderTarget::EndDraw()
{
    if (!m_pCr) return false;
    // Unwinds every save still open, BeginDraw's included, so the next BeginDraw starts from the
    // target's base state.
    while (m_nClipDepth > 0)
        PopAxisAlignedClip();
    cairo_surface_flush(cairo_get_target(m_pCr));
    return cairo_status(m_pCr) == CAIRO_STATUS_SUCCESS;
}

PixelBuffer CRenderTarget::GetPixels()
{
    PixelBuffer buf;
    if (!m_pCr) return buf;
    // Any entry of 0 or more comes from an axis-aligned or geometry clip. Raw pixels would bypass
    // that clip (or the group that a layer draws into), so nothing is returned.
    for (float f : m_afLayerOpacity)
        if (f >= 0.f) return buf; // a clip is pushed
    const Matrix3x2F& t = m_transform;
    // Both the user transform and the base matrix must be identity, so that user coordinates are
    // device pixels.
    if (t.m11 != 1.f || t.m12 != 0.f || t.m21 != 0.f || t.m22 != 1.f || t.dx != 0.f || t.dy != 0.f) return buf;
    if (m_adBase[0] != 1 || m_adBase[1] != 0 || m_adBase[2] != 0 || m_adBase[3] != 1 || m_adBase[4] != 0 ||
        m_adBase[5] != 0)
        return buf;
    cairo_surface_t* pSurface = cairo_get_target(m_pCr);
    if (cairo_surface_get_type(pSurface) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(pSurface) != CAIRO_FORMAT_ARGB32)
        return buf;
    double dx = 0, dy = 0, sx = 1, sy = 1;
    cairo_surface_get_device_offset(pSurface, &dx, &dy);
    cairo_surface_get_device_scale(pSurface, &sx, &sy);
    // A device offset or scale would move user coordinates away from the buffer's indices.
    if (dx != 0 || dy != 0 || sx != 1 || sy != 1) return buf;
    cairo_surface_flush(pSurface);
    buf.pPixels = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(pSurface));
    buf.nWidth = cairo_image_surface_get_width(pSurface);
    buf.nHeight = cairo_image_surface_get_height(pSurface);
    // Cairo's stride is in bytes, while the buffer counts 32-bit pixels.
    buf.nStride = cairo_image_surface_get_stride(pSurface) / 4;
    if (!buf.pPixels) buf = {};
    return buf;
}

void CRenderTarget::MarkPixelsDirty()
{
    if (m_pCr) cairo_surface_mark_dirty(cairo_get_target(m_pCr));
}

void CRenderTarget::Clear(ColorF c)
{
    if (!m_pCr) return;
    cairo_save(m_pCr);
    // SOURCE replaces every pixel inside the current clip, alpha included, rather than blending
    // over it. The save and restore put the previous operator and source back.
    cairo_set_operator(m_pCr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(m_pCr, c.r, c.g, c.b, c.a);
    cairo_paint(m_pCr);
    cairo_restore(m_pCr);
}

void CRenderTarget::SetTransform(const Matrix3x2F& m)
{
    m_transform = m;
    // Changing the transform before a context exists only stores it. Init applies it later through
    // ApplyMatrix.
    if (m_pCr) ApplyMatrix();
}

void CRenderTarget::SetAntialiasMode(AntialiasMode mode)
{
    m_antialias = mode;
    if (m_pCr) ApplyMatrix();
}

void CRenderTarget::PushAxisAlignedClip(const RectF& rc, AntialiasMode mode)
{
    if (!m_pCr) return;
    cairo_save(m_pCr);
    ++m_nClipDepth;
    // An opacity of 1 marks a plain clip: popping it restores the state without compositing a
    // group.
    m_afLayerOpacity.push_back(1.f);
    cairo_new_path(m_pCr);
    // An aliased clip cuts its edges at whole pixels without partial coverage. The target's own
    // antialias mode is set back right after cairo_clip.
    if (mode == AntialiasMode::Aliased) cairo_set_antialias(m_pCr, CAIRO_ANTIALIAS_NONE);
    cairo_rectangle(m_pCr, rc.left, rc.top, rc.Width(), rc.Height());
    cairo_clip(m_pCr);
    cairo_set_antialias(m_pCr, m_antialias == AntialiasMode::Aliased ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_DEFAULT);
}

void CRenderTarget::PopAxisAlignedClip()
{
    if (!m_pCr || m_nClipDepth <= 0) return;
    const float fOpacity = m_afLayerOpacity.back();
    m_afLayerOpacity.pop_back();
    // Only a geometry clip pushed with opacity below 1 opened a group. That group is painted back
    // through the restored clip at the stored opacity.
    if (fOpacity >= 0.f && fOpacity < 1.f) {
        cairo_pop_group_to_source(m_pCr);
        cairo_paint_with_alpha(m_pCr, fOpacity);
    }
    cairo_restore(m_pCr);
    --m_nClipDepth;
    // cairo_restore brings back the matrix that was current at push time. Reapplying keeps any
    // SetTransform or SetAntialiasMode made inside the clip in force.
    ApplyMatrix(); // the transform may have changed inside the clip
}

void CRenderTarget::PushGeometryClip(const CPathGeometry& g, float fOpacity)
{
    if (!m_pCr) return;
    cairo_save(m_pCr);
    ++m_nClipDepth;
    cairo_new_path(m_pCr);
    g.AppendTo(m_pCr, true);
    cairo_set_fill_rule(m_pCr,
                        g.GetFillMode() == FillMode::Alternate ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_clip(m_pCr);
    // A negative opacity counts as 0. Below 1, everything drawn until the pop goes into a group
    // that is composited once, so overlapping drawings do not double their transparency.
    const float f = fOpacity < 0.f ? 0.f : fOpacity;
    m_afLayerOpacity.push_back(f);
    if (f < 1.f) cairo_push_group(m_pCr);
}

void CRenderTarget::PopGeometryClip()
{
    PopAxisAlignedClip();
}

void CRenderTarget::StrokeCurrentPath(const CBrush& brush, float fWidth, const CStrokeStyle* pStyle)
{
    if (pStyle)
        pStyle->ApplyTo(m_pCr, fWidth);
    else
        ApplyDefaultStroke(m_pCr, fWidth);
    // When ApplyTo returns true the brush's opacity is part of its source, so the stroke paints
    // directly. Otherwise the stroke is drawn into a group and painted back with the brush's
    // opacity, which keeps self-overlapping strokes evenly transparent.
    if (brush.ApplyTo(m_pCr)) {
        cairo_stroke(m_pCr);
    } else {
        cairo_push_group(m_pCr);
        brush.ApplyTo(m_pCr);
        cairo_stroke(m_pCr);
        cairo_pop_group_to_source(m_pCr);
        cairo_paint_with_alpha(m_pCr, brush.GetOpacity());
    }
}

void CRenderTarget::FillCurrentPath(const CBrush& brush, FillMode mode)
{
    cairo_set_fill_rule(m_pCr, mode == FillMode::Alternate ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    // On the false branch the filled path becomes a clip and the source set by ApplyTo is painted
    // through it with the brush's opacity. The save and restore drop that clip afterwards.
    if (brush.ApplyTo(m_pCr)) {
        cairo_fill(m_pCr);
    } else {
        cairo_save(m_pCr);
        cairo_clip(m_pCr);
        cairo_paint_with_alpha(m_pCr, brush.GetOpacity());
        cairo_restore(m_pCr);
    }
}

void CRenderTarget::DrawLine(PointF p0, PointF p1, const CBrush& brush, float fWidth, const CStrokeStyle* pStyle)
{
    if (!m_pCr) return;
    cairo_new_path(m_pCr);
    cairo_move_to(m_pCr, p0.x, p0.y);
    cairo_line_to(m_pCr, p1.x, p1.y);
    StrokeCurrentPath(brush, fWidth, pStyle);
}

void CRenderTarget::DrawRectangle(const RectF& rc, const CBrush& brush, float fWidth, const CStrokeStyle* pStyle)
{
    if (!m_pCr) return;
    cairo_new_path(m_pCr);
    cairo_rectangle(m_pCr, rc.left, rc.top, rc.Width(), rc.Height());
    StrokeCurrentPath(brush, fWidth, pStyle);
}

void CRenderTarget::FillRectangle(const RectF& rc, const CBrush& brush)
{
    if (!m_pCr) return;
    cairo_new_path(m_pCr);
    cairo_rectangle(m_pCr, rc.left, rc.top, rc.Width(), rc.Height());
    FillCurrentPath(brush);
}

void CRenderTarget::DrawRoundedRectangle(const RoundedRect& rr, const CBrush& brush, float fWidth,
                                         const CStrokeStyle* pStyle)
{
    DrawGeometry(CPathGeometry::RoundedRectangle(rr), brush, fWidth, pStyle);
}

void CRenderTarget::FillRoundedRectangle(const RoundedRect& rr, const CBrush& brush)
{
    FillGeometry(CPathGeometry::RoundedRectangle(rr), brush);
}

void CRenderTarget::DrawEllipse(const EllipseF& el, const CBrush& brush, float fWidth, const CStrokeStyle* pStyle)
{
    DrawGeometry(CPathGeometry::Ellipse(el), brush, fWidth, pStyle);
}

void CRenderTarget::FillEllipse(const EllipseF& el, const CBrush& brush)
{
    FillGeometry(CPathGeometry::Ellipse(el), brush);
}

void CRenderTarget::DrawGeometry(const CPathGeometry& g, const CBrush& brush, float fWidth, const CStrokeStyle* pStyle)
{
    if (!m_pCr || g.IsEmpty()) return;
    cairo_new_path(m_pCr);
    g.AppendTo(m_pCr, false);
    StrokeCurrentPath(brush, fWidth, pStyle);
}

void CRenderTarget::FillGeometry(const CPathGeometry& g, const CBrush& brush)
{
    if (!m_pCr || g.IsEmpty()) return;
    cairo_new_path(m_pCr);
    g.AppendTo(m_pCr, true);
    FillCurrentPath(brush, g.GetFillMode());
}

void CRenderTarget::DrawPolyline(const PointF* pts, size_t nCount, const CBrush& brush, float fWidth,
                                 const CStrokeStyle* pStyle)
{
    // Fewer than two points make no segment, so nothing is stroked.
    if (!m_pCr || nCount < 2) return;
    cairo_new_path(m_pCr);
    cairo_move_to(m_pCr, pts[0].x, pts[0].y);
    for (size_t i = 1; i < nCount; ++i)
        cairo_line_to(m_pCr, pts[i].x, pts[i].y);
    StrokeCurrentPath(brush, fWidth, pStyle);
}

void CRenderTarget::DrawBitmap(const CBitmap& bitmap, const RectF* pDest, float fOpacity, Interpolation interpolation,
                               const RectF* pSource, CompositeMode mode)
{
    if (!m_pCr || !bitmap) return;
    const SizeF natural = bitmap.GetSize();
    // Without a source rectangle the whole bitmap in DIPs is used. Without a destination the
    // bitmap is drawn at the origin at the size of its source.
    const RectF src = pSource ? *pSource : RectF{0.f, 0.f, natural.width, natural.height};
    const RectF dst = pDest ? *pDest : RectF{0.f, 0.f, src.Width(), src.Height()};
    // A zero-width or zero-height source or destination would make the scale below infinite or
    // zero, so nothing is drawn.
    if (dst.Width() == 0.f || dst.Height() == 0.f || src.Width() == 0.f || src.Height() == 0.f) return;
    cairo_pattern_t* pat = cairo_pattern_create_for_surface(bitmap.GetSurface());
    // PAD repeats the edge pixels outside the bitmap, so a filtered sample near the border does
    // not blend in transparent black.
    cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pat, CairoFilter(interpolation));
    // user -> pattern pixels
    const double sx = double(src.Width()) / dst.Width(), sy = double(src.Height()) / dst.Height();
    const double k = bitmap.GetPixelsPerDip();
    cairo_matrix_t m;
    // Maps user coordinates to the bitmap's pixels. For a source 100 DIPs wide drawn into 50 DIPs
    // with 2 pixels per DIP, sx = 2 and xx = 4: user x = 25 lands at source DIP 50, which is pixel
    // 100.
    cairo_matrix_init(&m, sx * k, 0, 0, sy * k, (src.left - dst.left * sx) * k, (src.top - dst.top * sy) * k);
    cairo_pattern_set_matrix(pat, &m);
    const double dAlpha = fOpacity < 0.f ? 0.f : (fOpacity > 1.f ? 1.f : fOpacity);
    cairo_save(m_pCr);
    cairo_set_operator(m_pCr, CairoOperator(mode));
    // The three ways are tried in order: threaded linear scaling, threaded one-to-one copying,
    // then Cairo's own paint, clipped to the destination rectangle.
    if (!PaintScaledLinear(bitmap, pat, dst, dAlpha) && !CopyInBands(bitmap, pat, dst, dAlpha)) {
        cairo_new_path(m_pCr);
        cairo_rectangle(m_pCr, dst.left, dst.top, dst.Width(), dst.Height());
        cairo_clip(m_pCr);
        cairo_set_source(m_pCr, pat);
        PaintSource(dAlpha);
    }
    cairo_restore(m_pCr);
    cairo_pattern_destroy(pat);
}

bool CRenderTarget::WholePixelClip(std::vector<cairo_rectangle_t>& aClip) const
{
    aClip.clear();
    cairo_rectangle_list_t* pList = cairo_copy_clip_rectangle_list(m_pCr);
    if (!pList) return false;
    const bool bOk = pList->status == CAIRO_STATUS_SUCCESS;
    // Cairo reports a clip that is not a union of rectangles as an error status, and that gives
    // false.
    if (bOk) aClip.assign(pList->rectangles, pList->rectangles + pList->num_rectangles);
    cairo_rectangle_list_destroy(pList);
    if (!bOk) return false;
    for (const cairo_rectangle_t& rc : aClip)
        if (rc.x != std::floor(rc.x) || rc.y != std::floor(rc.y) || rc.width != std::floor(rc.width) ||
            rc.height != std::floor(rc.height))
            return false;
    return true;
}

bool CRenderTarget::PaintScaledLinear(const CBitmap& bitmap, cairo_pattern_t* pPattern, const RectF& dst,
                                      double dAlpha)
{
    // A large bitmap scaled with a linear sample, wholly opaque, copied in or
    // laid over whole pixels of an image surface whose pixels are the DIPs:
    // sampled by our own rows (which any number of threads share out alike),
    // not by Cairo, whose rounding of the transform depends on the area it
    // paints. Whether a paint goes this way depends on its geometry alone.
    const cairo_operator_t op = cairo_get_operator(m_pCr);
    // Refuses, among other things, any upload-wait hook, any partial opacity, operators other than
    // OVER and SOURCE, filters other than bilinear, extends other than PAD, and one-to-one copies,
    // which CopyInBands handles instead.
    if (m_fnUploadWait || dAlpha != 1.0 || (op != CAIRO_OPERATOR_OVER && op != CAIRO_OPERATOR_SOURCE) ||
        cairo_pattern_get_filter(pPattern) != CAIRO_FILTER_BILINEAR ||
        cairo_pattern_get_extend(pPattern) != CAIRO_EXTEND_PAD || IsPixelCopy(pPattern))
        return false;
    // The destination's edges must lie on whole pixels so that the rows written match exactly the
    // area that Cairo would cover.
    if (dst.left != std::floor(dst.left) || dst.top != std::floor(dst.top) || dst.right != std::floor(dst.right) ||
        dst.bottom != std::floor(dst.bottom))
        return false;
    const double dPixels = static_cast<double>(dst.Width()) * dst.Height();
    if (!(dPixels >= static_cast<double>(kScaledPaintMinPixels))) return false;
    cairo_surface_t* pSource = bitmap.GetSurface();
    if (cairo_surface_get_type(pSource) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(pSource) != CAIRO_FORMAT_ARGB32)
        return false;
    cairo_matrix_t m;
    cairo_pattern_get_matrix(pPattern, &m);
    double adScale[2] = {1, 1}, adOffset[2] = {0, 0};
    cairo_surface_get_device_scale(pSource, &adScale[0], &adScale[1]);
    cairo_surface_get_device_offset(pSource, &adOffset[0], &adOffset[1]);
    // The pattern matrix is composed with the source surface's device scale and offset, so the
    // scale maps straight to indices of the source's pixel array.
    LinearScale scale{m.xx * adScale[0], m.x0 * adScale[0] + adOffset[0], m.yy * adScale[1],
                      m.y0 * adScale[1] + adOffset[1]};
    // Rotation or skew, a non-positive or non-finite scale, or a non-finite offset leaves the
    // paint to Cairo.
    if (m.xy != 0.0 || m.yx != 0.0 || !(scale.xx > 0.0 && scale.yy > 0.0) || !std::isfinite(scale.x0) ||
        !std::isfinite(scale.y0) || !std::isfinite(scale.xx) || !std::isfinite(scale.yy))
        return false;
    const PixelBuffer target = GetPixels();
    std::vector<cairo_rectangle_t> aClip;
    if (!target.pPixels || !WholePixelClip(aClip)) return false;
    cairo_surface_flush(pSource);
    const auto* pSourcePixels = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(pSource));
    if (!pSourcePixels) return false;
    const int nSourceWidth = cairo_image_surface_get_width(pSource);
    const int nSourceHeight = cairo_image_surface_get_height(pSource);
    const int nSourceStride = cairo_image_surface_get_stride(pSource) / 4;
    // The middle of all that is painted: the clip's box within the
    // destination.
    double adBox[4] = {dst.right, dst.bottom, dst.left, dst.top};
    for (const cairo_rectangle_t& rc : aClip) {
        const double l = std::max<double>(rc.x, dst.left), t = std::max<double>(rc.y, dst.top);
        const double r = std::min<double>(rc.x + rc.width, dst.right), b = std::min<double>(rc.y + rc.height, dst.bottom);
        if (l >= r || t >= b) continue;
        adBox[0] = std::min(adBox[0], l), adBox[1] = std::min(adBox[1], t);
        adBox[2] = std::max(adBox[2], r), adBox[3] = std::max(adBox[3], b);
    }
    // The centre of the box is passed to ScaleLinearRows as part of the scale for every clip
    // rectangle and every band.
    scale.xc = (adBox[0] + adBox[2]) / 2.0;
    scale.yc = (adBox[1] + adBox[3]) / 2.0;
    const int nThreads = ParallelThreads(static_cast<std::size_t>(std::min(dPixels, 1e12)), kScaledPaintMinPixels);
    for (const cairo_rectangle_t& rc : aClip) {
        const int left = static_cast<int>(std::max<double>(rc.x, dst.left));
        const int top = static_cast<int>(std::max<double>(rc.y, dst.top));
        const int right = static_cast<int>(std::min<double>(rc.x + rc.width, dst.right));
        const int bottom = static_cast<int>(std::min<double>(rc.y + rc.height, dst.bottom));
        if (left >= right || top >= bottom) continue;
#pragma omp parallel for num_threads(nThreads) schedule(static, 1) if (nThreads > 1)
        // Each thread takes an equal share of the rows. For rows 0 to 1000 on 3 threads the bands
        // are 0 to 333, 333 to 666 and 666 to 1000, so no row is written twice.
        for (int i = 0; i < nThreads; ++i)
            ScaleLinearRows(target, pSourcePixels, nSourceWidth, nSourceHeight, nSourceStride, scale, left,
                            top + (bottom - top) * i / nThreads, right, top + (bottom - top) * (i + 1) / nThreads,
                            op == CAIRO_OPERATOR_OVER);
    }
    // The pixels were written behind Cairo's back, so the surface is told to drop any cached copy
    // of them.
    MarkPixelsDirty();
    if (nThreads > 1) g_nBandedPaints.fetch_add(1, std::memory_order_relaxed);
    return true;
}

bool CRenderTarget::CopyInBands(const CBitmap& bitmap, cairo_pattern_t* pPattern, const RectF& dst, double dAlpha)
{
    // A large copy pixel for pixel over an image surface whose pixels are
    // the DIPs: bands of rows, each painting the same source through the
    // same clip on its own context over the same pixels, clipped to its
    // rows. Each pixel takes its one source pixel, whichever band paints it.
    if (m_fnUploadWait || !IsPixelCopy(pPattern)) return false;
    const double dPixels = static_cast<double>(dst.Width()) * dst.Height();
    if (!(dPixels > 0.0)) return false;
    const int nThreads = ParallelThreads(static_cast<std::size_t>(std::min(dPixels, 1e12)));
    // A copy that one thread would do alone is left to the plain Cairo paint.
    if (nThreads < 2) return false;
    const PixelBuffer target = GetPixels();
    std::vector<cairo_rectangle_t> aClip;
    if (!target.pPixels || !WholePixelClip(aClip)) return false;
    const int nTop = std::max(0, static_cast<int>(std::floor(dst.top)));
    const int nBottom = std::min(target.nHeight, static_cast<int>(std::ceil(dst.bottom)));
    // Each thread must get at least two rows: with 8 threads the destination needs 16 rows or more
    // within the target.
    if (nBottom - nTop < 2 * nThreads) return false;
    cairo_surface_t* pSource = bitmap.GetSurface();
    cairo_surface_flush(pSource);
    unsigned char* pSourceData = cairo_image_surface_get_data(pSource);
    if (!pSourceData) return false;
    const cairo_format_t sourceFormat = cairo_image_surface_get_format(pSource);
    const int nSourceWidth = cairo_image_surface_get_width(pSource);
    const int nSourceHeight = cairo_image_surface_get_height(pSource);
    const int nSourceStride = cairo_image_surface_get_stride(pSource);
    double adSourceScale[2] = {1, 1}, adSourceOffset[2] = {0, 0};
    cairo_surface_get_device_scale(pSource, &adSourceScale[0], &adSourceScale[1]);
    cairo_surface_get_device_offset(pSource, &adSourceOffset[0], &adSourceOffset[1]);
    cairo_matrix_t matrix;
    cairo_pattern_get_matrix(pPattern, &matrix);
    const cairo_extend_t extend = cairo_pattern_get_extend(pPattern);
    const cairo_filter_t filter = cairo_pattern_get_filter(pPattern);
    const cairo_operator_t op = cairo_get_operator(m_pCr);
    const cairo_antialias_t antialias = cairo_get_antialias(m_pCr);
#pragma omp parallel for num_threads(nThreads) schedule(static, 1)
    for (int i = 0; i < nThreads; ++i) {
        const int y0 = nTop + (nBottom - nTop) * i / nThreads;
        const int y1 = nTop + (nBottom - nTop) * (i + 1) / nThreads;
        // Every band makes its own surfaces over the same memory, plus its own context and
        // pattern, so no Cairo object is used by two threads. The bands' rows do not overlap, so
        // no pixel is written twice.
        cairo_surface_t* pTarget = cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char*>(target.pPixels), CAIRO_FORMAT_ARGB32, target.nWidth, target.nHeight,
            target.nStride * 4);
        cairo_surface_t* pBandSource = cairo_image_surface_create_for_data(pSourceData, sourceFormat, nSourceWidth,
                                                                           nSourceHeight, nSourceStride);
        cairo_surface_set_device_scale(pBandSource, adSourceScale[0], adSourceScale[1]);
        cairo_surface_set_device_offset(pBandSource, adSourceOffset[0], adSourceOffset[1]);
        cairo_t* pCr = cairo_create(pTarget);
        cairo_set_operator(pCr, op);
        cairo_set_antialias(pCr, antialias);
        // The three clips are intersected: the band's rows, then the union of the target's clip
        // rectangles (appended as one path), then the destination.
        cairo_rectangle(pCr, 0, y0, target.nWidth, y1 - y0);
        cairo_clip(pCr);
        for (const cairo_rectangle_t& rc : aClip)
            cairo_rectangle(pCr, rc.x, rc.y, rc.width, rc.height);
        cairo_clip(pCr);
        cairo_rectangle(pCr, dst.left, dst.top, dst.Width(), dst.Height());
        cairo_clip(pCr);
        cairo_pattern_t* pBandPattern = cairo_pattern_create_for_surface(pBandSource);
        cairo_pattern_set_extend(pBandPattern, extend);
        cairo_pattern_set_filter(pBandPattern, filter);
        // Copies the original pattern's matrix, extend and filter, so each band samples exactly as
        // the unbanded paint would.
        cairo_pattern_set_matrix(pBandPattern, &matrix);
        cairo_set_source(pCr, pBandPattern);
        cairo_paint_with_alpha(pCr, dAlpha);
        cairo_pattern_destroy(pBandPattern);
        cairo_destroy(pCr);
        // Finishing the wrapper surface completes its writes into the shared memory before the
        // surface is destroyed.
        cairo_surface_finish(pTarget);
        cairo_surface_destroy(pTarget);
        cairo_surface_destroy(pBandSource);
    }
    MarkPixelsDirty();
    g_nBandedPaints.fetch_add(1, std::memory_order_relaxed);
    return true;
}

void CRenderTarget::PaintSource(double dAlpha)
{
    // Without an upload-wait hook, or for a source that is not a one-to-one copy, the whole clip
    // is painted at once.
    if (!m_fnUploadWait || !IsPixelCopy(cairo_get_source(m_pCr))) {
        cairo_paint_with_alpha(m_pCr, dAlpha);
        return;
    }
    // Bands of whole device rows, about 512 KB of pixels each, over the
    // rectangles of the clip (a paint of a few small parts far apart uploads
    // those parts, not the box round them), waiting for the server only when
    // a band would take the pixels sent since the last wait past 512 KB.
    constexpr double kBandBytes = 512.0 * 1024.0;
    cairo_save(m_pCr);
    // With the identity matrix the clip rectangles come back in device pixels, which are the units
    // of the band heights.
    cairo_identity_matrix(m_pCr);
    std::vector<cairo_rectangle_t> aRects;
    if (cairo_rectangle_list_t* pList = cairo_copy_clip_rectangle_list(m_pCr)) {
        if (pList->status == CAIRO_STATUS_SUCCESS)
            aRects.assign(pList->rectangles, pList->rectangles + pList->num_rectangles);
        cairo_rectangle_list_destroy(pList);
    }
    if (aRects.empty()) {
        // A clip that is not a list of rectangles: its box.
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        cairo_clip_extents(m_pCr, &x1, &y1, &x2, &y2);
        aRects.push_back({x1, y1, x2 - x1, y2 - y1});
    }
    double dSent = 0.0;
    for (const cairo_rectangle_t& rc : aRects) {
        const double x1 = std::floor(rc.x), y1 = std::floor(rc.y);
        const double x2 = std::ceil(rc.x + rc.width), y2 = std::ceil(rc.y + rc.height);
        if (!(x2 > x1) || !(y2 > y1)) continue;
        const double dRowBytes = 4.0 * (x2 - x1);
        // The number of rows per band comes from the rectangle's width, with a minimum of 16. A
        // 1000-pixel row is 4000 bytes, so a band holds floor(524288 / 4000) = 131 rows.
        const double dRows = std::max(16.0, std::floor(kBandBytes / dRowBytes));
        for (double y = y1; y < y2; y += dRows) {
            const double h = std::min(dRows, y2 - y);
            // The first band never waits. For that 1000-pixel rectangle of 300 rows, the second
            // band would raise the total to 1048000 bytes, which exceeds 524288, so the hook is
            // called first, and the count restarts from that band.
            if (dSent > 0.0 && dSent + h * dRowBytes > kBandBytes) {
                m_fnUploadWait();
                dSent = 0.0;
            }
            cairo_save(m_pCr);
            cairo_rectangle(m_pCr, x1, y, x2 - x1, h);
            cairo_clip(m_pCr);
            cairo_paint_with_alpha(m_pCr, dAlpha);
            cairo_restore(m_pCr);
            dSent += h * dRowBytes;
        }
    }
    cairo_restore(m_pCr);
}

bool CRenderTarget::IsPixelCopy(cairo_pattern_t* pSource) const
{
    // Only a source whose pixels land on whole device pixels, one to one,
    // looks the same in any split (a scaled or rotated sample depends on
    // where the composite starts).
    double sx = 0, sy = 0;
    cairo_surface_get_device_scale(cairo_get_target(m_pCr), &sx, &sy);
    if (sx != 1.0 || sy != 1.0 || cairo_pattern_get_type(pSource) != CAIRO_PATTERN_TYPE_SURFACE) return false;
    cairo_matrix_t toPattern, ctm;
    cairo_pattern_get_matrix(pSource, &toPattern);
    cairo_get_matrix(m_pCr, &ctm);
    if (cairo_matrix_invert(&ctm) != CAIRO_STATUS_SUCCESS) return false;
    cairo_matrix_t m; // device -> pattern
    // Multiplies the inverse of the current matrix by the pattern matrix, which maps device pixels
    // to pattern pixels. At 2 pixels per DIP, with a bitmap of 2 pixels per DIP drawn unscaled,
    // the factors 0.5 and 2 give 1.
    cairo_matrix_multiply(&m, &ctm, &toPattern);
    // Only unit scale, no rotation and whole-pixel offsets pass the test. A half-pixel offset
    // would make each device pixel blend two source pixels.
    return m.xx == 1.0 && m.yy == 1.0 && m.xy == 0.0 && m.yx == 0.0 && m.x0 == std::round(m.x0) &&
           m.y0 == std::round(m.y0);
}

void CRenderTarget::DrawImage(const CBitmap& bitmap, PointF offset, Interpolation interpolation, CompositeMode mode)
{
    if (bitmap) PaintImage(bitmap, offset, bitmap.GetSize(), 0, 0, interpolation, mode);
}

void CRenderTarget::DrawImagePart(const CBitmap& part, PointF offset, SizeF wholeSize, int nLeft, int nTop,
                                  Interpolation interpolation)
{
    if (part) PaintImage(part, offset, wholeSize, nLeft, nTop, interpolation, CompositeMode::SourceOver);
}

void CRenderTarget::PaintImage(const CBitmap& bitmap, PointF offset, SizeF clipSize, int nLeft, int nTop,
                               Interpolation interpolation, CompositeMode mode)
{
    if (!m_pCr) return;
    cairo_pattern_t* pat = cairo_pattern_create_for_surface(bitmap.GetSurface());
    cairo_pattern_set_filter(pat, CairoFilter(interpolation));
    const double k = bitmap.GetPixelsPerDip();
    // A part is moved by whole pixels after the whole image's placement, so
    // that its pixels are sampled at the very same places.
    cairo_matrix_t m;
    // The part's pixels sit nLeft and nTop pixels into the whole image. At k = 2 with nLeft = 256,
    // user point offset.x + 128 maps to pattern pixel 256 - 256 = 0, the part's first column.
    cairo_matrix_init(&m, k, 0, 0, k, -offset.x * k - nLeft, -offset.y * k - nTop);
    cairo_pattern_set_matrix(pat, &m);
    cairo_save(m_pCr);
    cairo_new_path(m_pCr);
    // The clip spans the whole image's size. For a part this keeps the same clip edges the whole
    // image would have, and no pattern extend is set here.
    cairo_rectangle(m_pCr, offset.x, offset.y, clipSize.width, clipSize.height);
    cairo_clip(m_pCr);
    cairo_set_operator(m_pCr, CairoOperator(mode));
    cairo_set_source(m_pCr, pat);
    cairo_paint(m_pCr);
    cairo_restore(m_pCr);
    cairo_pattern_destroy(pat);
}

bool CRenderTarget::BeginLayout(PointF origin, const CTextLayout& layout)
{
    if (!m_pCr) return false;
    const PointF off = layout.GetPangoOffset();
    cairo_save(m_pCr);
    cairo_new_path(m_pCr);
    // Leaves a save open, which the caller must restore. The Pango offset moves the layout so that
    // origin is where it is placed.
    cairo_translate(m_pCr, origin.x + off.x, origin.y + off.y);
    return true;
}

void CRenderTarget::DrawTextLayout(PointF origin, const CTextLayout& layout, const CBrush& brush)
{
    if (!BeginLayout(origin, layout)) return;
    // A solid brush lets Pango draw its glyphs directly. Any other brush fills the glyph outlines
    // as a path, so gradients and bitmaps follow the target's coordinates.
    if (dynamic_cast<const CSolidColorBrush*>(&brush)) {
        brush.ApplyTo(m_pCr);
        pango_cairo_show_layout(m_pCr, layout.GetPangoLayout());
        cairo_restore(m_pCr);
    } else {
        // The glyphs as a path; the brush keeps the target's coordinates.
        pango_cairo_layout_path(m_pCr, layout.GetPangoLayout());
        cairo_restore(m_pCr);
        FillCurrentPath(brush);
    }
}

void CRenderTarget::DrawText(std::string_view svText, const CTextFormat& format, const RectF& rc, const CBrush& brush)
{
    CTextLayout layout(svText, format, rc.Width(), rc.Height());
    DrawTextLayout({rc.left, rc.top}, layout, brush);
}

void CRenderTarget::DrawOutlinedTextLayout(PointF origin, const CTextLayout& layout, const CBrush& outline,
                                           float fOutlineWidth, const CBrush& fill)
{
    if (!BeginLayout(origin, layout)) return;
    pango_cairo_layout_path(m_pCr, layout.GetPangoLayout());
    cairo_restore(m_pCr); // the path stays; brushes and widths use the target's coordinates
    // Stroking consumes the path, so a copy is kept to put it back for the fill.
    cairo_path_t* path = cairo_copy_path(m_pCr);
    StrokeCurrentPath(outline, fOutlineWidth, nullptr);
    cairo_new_path(m_pCr);
    cairo_append_path(m_pCr, path);
    // The fill is painted after the stroke and covers the inner half of the outline, so only its
    // outer half remains visible.
    FillCurrentPath(fill);
    cairo_path_destroy(path);
}

std::unique_ptr<CBitmapRenderTarget> CRenderTarget::CreateCompatibleRenderTarget(SizeF sizeDips) const
{
    // A size that is zero or negative in either dimension takes the size of this target.
    if (sizeDips.width <= 0.f || sizeDips.height <= 0.f) sizeDips = m_size;
    // Subtracting 1e-4 keeps float error from adding a pixel. If 100 DIPs at 1.25 comes out
    // slightly above 125, it rounds up to 125, not 126.
    const double w = std::ceil(double(sizeDips.width) * m_fPixelsPerDip - 1e-4);
    const double h = std::ceil(double(sizeDips.height) * m_fPixelsPerDip - 1e-4);
    // Sizes below one pixel, above the maximum bitmap size or not finite give no target at all.
    if (!(w >= 1 && h >= 1 && w <= m_nMaxBitmapSize && h <= m_nMaxBitmapSize)) return nullptr;
    CBitmap bmp = CBitmap::Create(uint32_t(w), uint32_t(h), m_fPixelsPerDip);
    if (!bmp) return nullptr;
    auto p = std::make_unique<CBitmapRenderTarget>(std::move(bmp));
    p->SetMaximumBitmapSize(m_nMaxBitmapSize);
    return p;
}

// The base class draws into a context on the bitmap, while m_bitmap keeps the bitmap itself for
// GetBitmap.
CBitmapRenderTarget::CBitmapRenderTarget(CBitmap bitmap) : CRenderTarget(bitmap), m_bitmap(std::move(bitmap))
{
}

CBitmap CBitmapRenderTarget::GetBitmap() const
{
    // Flushes Cairo's pending drawing so that the returned bitmap's pixels include everything
    // drawn so far.
    if (m_pCr) cairo_surface_flush(cairo_get_target(m_pCr));
    return m_bitmap;
}

} // namespace gfx
