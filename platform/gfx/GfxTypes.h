#pragma once
// Value types of the drawing layer: points, sizes, rectangles, colours,
// matrices and the enumerations that the drawing calls take. All geometry is
// in device-independent pixels (DIPs) unless a name says "pixel".
#include <cstdint>

namespace gfx {

struct PointF {
    float x = 0.f;
    float y = 0.f;
};

struct SizeF {
    float width = 0.f;
    float height = 0.f;
};

struct SizeU {
    uint32_t width = 0;
    uint32_t height = 0;
};

struct RectF {
    float left = 0.f;
    float top = 0.f;
    float right = 0.f;
    float bottom = 0.f;
    float Width() const { return right - left; }
    float Height() const { return bottom - top; }
    bool Contains(PointF pt) const { return pt.x >= left && pt.x < right && pt.y >= top && pt.y < bottom; }
    bool IsEmpty() const { return !(right > left && bottom > top); }
};

struct RoundedRect {
    RectF rect;
    float radiusX = 0.f;
    float radiusY = 0.f;
};

struct EllipseF {
    PointF point; // centre
    float radiusX = 0.f;
    float radiusY = 0.f;
};

// A colour with straight (not premultiplied) components 0..1.
struct ColorF {
    float r = 0.f;
    float g = 0.f;
    float b = 0.f;
    float a = 1.f;
};

// A Windows colour value 0x00BBGGRR (as kept in options and appearance files)
// with an opacity 0..1.
ColorF ColorFromColorRef(uint32_t nColorRef, float fAlpha = 1.f);
// Components 0..255.
ColorF ColorFromRGB(int nRed, int nGreen, int nBlue, int nAlpha = 255);

// A 2D affine transform, row-vector convention: x' = x m11 + y m21 + dx,
// y' = x m12 + y m22 + dy. A * B applies A first, then B.
struct Matrix3x2F {
    float m11 = 1.f, m12 = 0.f;
    float m21 = 0.f, m22 = 1.f;
    float dx = 0.f, dy = 0.f;

    static Matrix3x2F Identity() { return {}; }
    static Matrix3x2F Translation(float fX, float fY) { return {1.f, 0.f, 0.f, 1.f, fX, fY}; }
    static Matrix3x2F Scale(float fSx, float fSy, PointF centre = {});
    // Clockwise on screen for a positive angle (y points down).
    static Matrix3x2F Rotation(float fAngleDeg, PointF centre = {});
    Matrix3x2F operator*(const Matrix3x2F& other) const;
    PointF TransformPoint(PointF pt) const { return {pt.x * m11 + pt.y * m21 + dx, pt.x * m12 + pt.y * m22 + dy}; }
    bool Invert();
    bool IsIdentity() const { return m11 == 1.f && m12 == 0.f && m21 == 0.f && m22 == 1.f && dx == 0.f && dy == 0.f; }
};

enum class Interpolation { NearestNeighbor, Linear, Cubic, HighQualityCubic };
enum class AntialiasMode { PerPrimitive, Aliased };
enum class ExtendMode { Clamp, Wrap, Mirror };
enum class CapStyle { Flat, Square, Round, Triangle };
enum class LineJoin { Miter, Bevel, Round, MiterOrBevel };
enum class DashStyle { Solid, Dash, Dot, DashDot, DashDotDot, Custom };
enum class FillMode { Alternate, Winding };
enum class FigureBegin { Filled, Hollow };
enum class FigureEnd { Open, Closed };
enum class SweepDirection { CounterClockwise, Clockwise };
enum class ArcSize { Small, Large };
// Porter-Duff composition of a drawn image (source) onto the target (destination).
enum class CompositeMode {
    SourceOver,
    DestinationOver,
    SourceIn,
    DestinationIn,
    SourceOut,
    DestinationOut,
    SourceAtop,
    DestinationAtop,
    Xor,
    Plus,
    SourceCopy
};

} // namespace gfx
