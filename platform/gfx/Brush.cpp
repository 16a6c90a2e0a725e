/*
 * Turns brush and stroke-style settings into Cairo source and stroke state on a context. Each
 * brush's ApplyTo builds a fresh Cairo pattern, sets it as the source and then drops its own
 * reference, since the context keeps one of its own. Pattern matrices get the inverse of the brush
 * transform, because Cairo maps user space to pattern space. Stroke styles settle their dash
 * pattern once, in the constructor; ApplyTo then scales it by the stroke width on every call.
 */
#include "platform/gfx/Brush.h"

#include "platform/gfx/CairoUtil.h"

#include <cairo.h>

#include <algorithm>

namespace gfx {

namespace {
cairo_extend_t ToCairo(ExtendMode m)
{
    switch (m) {
    case ExtendMode::Wrap:
        return CAIRO_EXTEND_REPEAT;
    case ExtendMode::Mirror:
        return CAIRO_EXTEND_REFLECT;
    default:
        // Clamp, and any mode not listed, repeats the edge pixels.
        return CAIRO_EXTEND_PAD;
    }
}

cairo_line_cap_t ToCairo(CapStyle c)
{
    switch (c) {
    case CapStyle::Round:
        return CAIRO_LINE_CAP_ROUND;
    case CapStyle::Square:
    // Cairo has no triangular cap, so Triangle is drawn as a square cap.
    case CapStyle::Triangle:
        return CAIRO_LINE_CAP_SQUARE;
    default:
        return CAIRO_LINE_CAP_BUTT;
    }
}

void SetPatternTransform(cairo_pattern_t* pat, const Matrix3x2F& brushToUser)
{
    // Cairo's pattern matrix maps user space to pattern space.
    Matrix3x2F inv = brushToUser;
    // A singular transform, such as a scale of 0, has no inverse; the identity is used rather than
    // handing Cairo a matrix it cannot use.
    if (!inv.Invert()) inv = Matrix3x2F::Identity();
    cairo_matrix_t m;
    // Cairo's order is xx, yx, xy, yy, x0, y0, so m12 lands in yx and m21 in xy.
    cairo_matrix_init(&m, inv.m11, inv.m12, inv.m21, inv.m22, inv.dx, inv.dy);
    cairo_pattern_set_matrix(pat, &m);
}
} // namespace

cairo_filter_t CairoFilter(Interpolation i)
{
    switch (i) {
    case Interpolation::NearestNeighbor:
        return CAIRO_FILTER_NEAREST;
    case Interpolation::Linear:
        return CAIRO_FILTER_BILINEAR;
    default:
        return CAIRO_FILTER_GOOD;
    }
}

bool CSolidColorBrush::ApplyTo(cairo_t* cr) const
{
    // Opacity is folded into the alpha here, so the caller needs no extra alpha.
    cairo_set_source_rgba(cr, m_colour.r, m_colour.g, m_colour.b, m_colour.a * m_fOpacity);
    return true;
}

CBitmapBrush::CBitmapBrush(CBitmap bitmap, ExtendMode extendX, ExtendMode extendY, Interpolation interpolation)
    : m_bitmap(std::move(bitmap)), m_extendX(extendX), m_extendY(extendY), m_interpolation(interpolation)
{
}

bool CBitmapBrush::ApplyTo(cairo_t* cr) const
{
    if (!m_bitmap) {
        // An empty bitmap paints nothing, whatever the opacity.
        cairo_set_source_rgba(cr, 0, 0, 0, 0);
        return true;
    }
    cairo_pattern_t* pat = cairo_pattern_create_for_surface(m_bitmap.GetSurface());
    // Cairo has one extend mode for both directions; the horizontal one wins.
    (void)m_extendY;
    cairo_pattern_set_extend(pat, ToCairo(m_extendX));
    cairo_pattern_set_filter(pat, CairoFilter(m_interpolation));
    // The pattern is in bitmap pixels; scaling by 1 / pixels-per-DIP makes it DIPs. For example,
    // at 2 pixels per DIP a 200-pixel-wide bitmap covers 100 DIPs before the brush transform
    // applies.
    const float k = 1.f / m_bitmap.GetPixelsPerDip();
    SetPatternTransform(pat, Matrix3x2F::Scale(k, k) * m_transform);
    cairo_set_source(cr, pat);
    cairo_pattern_destroy(pat);
    // The opacity is not in the pattern, so below 1 the caller must paint with GetOpacity() as an
    // extra alpha.
    return m_fOpacity >= 1.f;
}

bool CLinearGradientBrush::ApplyTo(cairo_t* cr) const
{
    cairo_pattern_t* pat = cairo_pattern_create_linear(m_start.x, m_start.y, m_end.x, m_end.y);
    for (const GradientStop& s : m_stops)
        cairo_pattern_add_color_stop_rgba(pat, s.position, s.colour.r, s.colour.g, s.colour.b, s.colour.a * m_fOpacity);
    // Beyond the start and end points, the end colours continue.
    cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
    SetPatternTransform(pat, m_transform);
    cairo_set_source(cr, pat);
    cairo_pattern_destroy(pat);
    return true;
}

CStrokeStyle::CStrokeStyle(const StrokeStyleProperties& props, std::vector<float> afDashes)
    : m_props(props), m_afDashes(std::move(afDashes))
{
    // The preset styles replace any dashes that were passed in; only Custom keeps afDashes. Preset
    // lengths are in stroke widths.
    switch (m_props.dashStyle) {
    case DashStyle::Dash:
        m_afDashes = {2.f, 2.f};
        break;
    case DashStyle::Dot:
        m_afDashes = {0.f, 2.f};
        break;
    case DashStyle::DashDot:
        m_afDashes = {2.f, 2.f, 0.f, 2.f};
        break;
    case DashStyle::DashDotDot:
        m_afDashes = {2.f, 2.f, 0.f, 2.f, 0.f, 2.f};
        break;
    case DashStyle::Solid:
        m_afDashes.clear();
        break;
    case DashStyle::Custom:
        break;
    }
    // Negative lengths or an all-zero pattern would make Cairo refuse the dash.
    bool bAnyPositive = false;
    for (float& f : m_afDashes) {
        f = std::max(f, 0.f);
        bAnyPositive = bAnyPositive || f > 0.f;
    }
    // For example, {-1, 0} becomes {0, 0}, which is then cleared, so the line is drawn solid.
    if (!bAnyPositive) m_afDashes.clear();
}

void ApplyDefaultStroke(cairo_t* cr, float fStrokeWidth)
{
    cairo_set_line_width(cr, fStrokeWidth);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    // Cairo measures the miter limit against the full line width, so 10 half-widths is 5 widths.
    cairo_set_miter_limit(cr, 5.0); // Direct2D's default of 10 half-widths
    // Context state persists between strokes, so a dash left over from an earlier stroke is
    // removed here.
    cairo_set_dash(cr, nullptr, 0, 0);
}

void CStrokeStyle::ApplyTo(cairo_t* cr, float fStrokeWidth) const
{
    cairo_set_line_width(cr, fStrokeWidth);
    const bool bDashed = !m_afDashes.empty();
    cairo_set_line_cap(cr, ToCairo(bDashed ? m_props.dashCap : m_props.startCap));
    switch (m_props.lineJoin) {
    case LineJoin::Round:
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        break;
    case LineJoin::Bevel:
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_BEVEL);
        break;
    default:
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
        break;
    }
    // Direct2D measures the miter against half the stroke width, Cairo
    // against the whole width; a limit below 1 counts as 1.
    cairo_set_miter_limit(cr, std::max(m_props.miterLimit, 1.f) / 2.0);
    if (bDashed) {
        std::vector<double> ad(m_afDashes.size());
        // A zero width would shrink every dash to nothing, so width 1 is used instead. For
        // example, {2, 2} at width 3 becomes 6 on, 6 off.
        const double w = fStrokeWidth > 0.f ? fStrokeWidth : 1.0;
        for (size_t i = 0; i < ad.size(); ++i)
            ad[i] = m_afDashes[i] * w;
        // The offset is in stroke widths too, so it is scaled by the same factor.
        cairo_set_dash(cr, ad.data(), int(ad.size()), m_props.dashOffset * w);
    } else {
        cairo_set_dash(cr, nullptr, 0, 0);
    }
}

} // namespace gfx
