#pragma once
// Brushes and stroke styles. They are independent of any render target: make
// them once, keep them, and use them on any target (window or image).
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/GfxTypes.h"

#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_pattern cairo_pattern_t;

namespace gfx {

class CBrush {
public:
    virtual ~CBrush() = default;
    void SetOpacity(float fOpacity) { m_fOpacity = fOpacity < 0.f ? 0.f : (fOpacity > 1.f ? 1.f : fOpacity); }
    float GetOpacity() const { return m_fOpacity; }
    // Maps brush space to drawing space (used by bitmap and gradient brushes).
    void SetTransform(const Matrix3x2F& m) { m_transform = m; }
    const Matrix3x2F& GetTransform() const { return m_transform; }

    // Sets the brush as the source of the context. Answers true when the
    // opacity has been folded into the source; otherwise the caller paints
    // with GetOpacity() as an extra alpha.
    virtual bool ApplyTo(cairo_t* cr) const = 0;

protected:
    float m_fOpacity = 1.f;
    Matrix3x2F m_transform;
};

class CSolidColorBrush : public CBrush {
public:
    explicit CSolidColorBrush(ColorF colour = {}) : m_colour(colour) {}
    void SetColor(ColorF colour) { m_colour = colour; }
    ColorF GetColor() const { return m_colour; }
    bool ApplyTo(cairo_t* cr) const override;

private:
    ColorF m_colour;
};

class CBitmapBrush : public CBrush {
public:
    CBitmapBrush() = default;
    explicit CBitmapBrush(CBitmap bitmap, ExtendMode extendX = ExtendMode::Clamp,
                          ExtendMode extendY = ExtendMode::Clamp, Interpolation interpolation = Interpolation::Linear);
    void SetBitmap(CBitmap bitmap) { m_bitmap = std::move(bitmap); }
    const CBitmap& GetBitmap() const { return m_bitmap; }
    bool ApplyTo(cairo_t* cr) const override;

private:
    CBitmap m_bitmap;
    ExtendMode m_extendX = ExtendMode::Clamp;
    ExtendMode m_extendY = ExtendMode::Clamp;
    Interpolation m_interpolation = Interpolation::Linear;
};

struct GradientStop {
    float position = 0.f;
    ColorF colour;
};

class CLinearGradientBrush : public CBrush {
public:
    CLinearGradientBrush(std::vector<GradientStop> stops, PointF start, PointF end)
        : m_stops(std::move(stops)), m_start(start), m_end(end)
    {
    }
    void SetStartPoint(PointF pt) { m_start = pt; }
    void SetEndPoint(PointF pt) { m_end = pt; }
    bool ApplyTo(cairo_t* cr) const override;

private:
    std::vector<GradientStop> m_stops;
    PointF m_start, m_end;
};

struct StrokeStyleProperties {
    CapStyle startCap = CapStyle::Flat;
    CapStyle endCap = CapStyle::Flat;
    CapStyle dashCap = CapStyle::Flat;
    LineJoin lineJoin = LineJoin::Miter;
    float miterLimit = 10.f; // ratio of the miter length to half the stroke width; below 1 counts as 1
    DashStyle dashStyle = DashStyle::Solid;
    float dashOffset = 0.f; // in stroke widths
};

// Dash lengths are given in stroke widths (a dash {6, 4} at width 2 is 12
// DIPs on, 8 off). Cairo has one cap for ends and dashes: a dashed style uses
// the dash cap, a solid one the start cap.
class CStrokeStyle {
public:
    CStrokeStyle() = default;
    explicit CStrokeStyle(const StrokeStyleProperties& props, std::vector<float> afDashes = {});
    const StrokeStyleProperties& GetProperties() const { return m_props; }
    const std::vector<float>& GetDashes() const { return m_afDashes; }
    // Sets width, caps, join, miter limit and dashes on the context.
    void ApplyTo(cairo_t* cr, float fStrokeWidth) const;

private:
    StrokeStyleProperties m_props;
    std::vector<float> m_afDashes;
};

// Sets the stroke state for a plain solid stroke of that width.
void ApplyDefaultStroke(cairo_t* cr, float fStrokeWidth);

} // namespace gfx
