#pragma once
// CRenderTarget: draws on a Cairo surface (a window's, or an image in tests
// and screenshots) in DIPs. CBitmapRenderTarget is the off-screen
// (compatible) target: it draws into its own CBitmap.
//
// Nothing here belongs to a particular target: brushes, stroke styles,
// geometries, text formats and layouts are made once and drawn anywhere.
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Brush.h"
#include "platform/gfx/Geometry.h"
#include "platform/gfx/GfxTypes.h"
#include "platform/gfx/Text.h"

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_rectangle cairo_rectangle_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_pattern cairo_pattern_t;

namespace gfx {

class CBitmapRenderTarget;

class CRenderTarget {
public:
    // On a surface (its own Cairo context). fPixelsPerDip > 1 for high-DPI.
    CRenderTarget(cairo_surface_t* pSurface, SizeF sizeDips, float fPixelsPerDip = 1.f);
    // On a context somebody else owns (a window's paint handler).
    CRenderTarget(cairo_t* pBorrowedContext, SizeF sizeDips, float fPixelsPerDip = 1.f);
    // Into a bitmap (size from the bitmap).
    explicit CRenderTarget(const CBitmap& target);
    virtual ~CRenderTarget();
    CRenderTarget(const CRenderTarget&) = delete;
    CRenderTarget& operator=(const CRenderTarget&) = delete;

    bool IsValid() const { return m_pCr != nullptr; }
    void BeginDraw();
    // Closes open clips (the transform stays); false when Cairo reported an error.
    bool EndDraw();

    SizeF GetSize() const { return m_size; } // DIPs
    SizeU GetPixelSize() const;
    float GetPixelsPerDip() const { return m_fPixelsPerDip; }
    float GetDpi() const { return 96.f * m_fPixelsPerDip; }
    // The largest bitmap side the target accepts (16384 unless set).
    uint32_t GetMaximumBitmapSize() const { return m_nMaxBitmapSize; }
    void SetMaximumBitmapSize(uint32_t n) { m_nMaxBitmapSize = n; }

    void Clear(ColorF colour);
    void SetTransform(const Matrix3x2F& m);
    Matrix3x2F GetTransform() const { return m_transform; }
    void SetAntialiasMode(AntialiasMode mode);
    AntialiasMode GetAntialiasMode() const { return m_antialias; }

    // Clips nest; each Push has its Pop.
    void PushAxisAlignedClip(const RectF& rc, AntialiasMode mode = AntialiasMode::PerPrimitive);
    void PopAxisAlignedClip();
    void PushGeometryClip(const CPathGeometry& geometry, float fOpacity = 1.f);
    void PopGeometryClip();

    void DrawLine(PointF p0, PointF p1, const CBrush& brush, float fWidth = 1.f, const CStrokeStyle* pStyle = nullptr);
    void DrawRectangle(const RectF& rc, const CBrush& brush, float fWidth = 1.f, const CStrokeStyle* pStyle = nullptr);
    void FillRectangle(const RectF& rc, const CBrush& brush);
    void DrawRoundedRectangle(const RoundedRect& rr, const CBrush& brush, float fWidth = 1.f,
                              const CStrokeStyle* pStyle = nullptr);
    void FillRoundedRectangle(const RoundedRect& rr, const CBrush& brush);
    void DrawEllipse(const EllipseF& el, const CBrush& brush, float fWidth = 1.f, const CStrokeStyle* pStyle = nullptr);
    void FillEllipse(const EllipseF& el, const CBrush& brush);
    void DrawGeometry(const CPathGeometry& g, const CBrush& brush, float fWidth = 1.f,
                      const CStrokeStyle* pStyle = nullptr);
    void FillGeometry(const CPathGeometry& g, const CBrush& brush);
    // An open polyline (the common case of map layers) without building a geometry.
    void DrawPolyline(const PointF* pts, size_t nCount, const CBrush& brush, float fWidth = 1.f,
                      const CStrokeStyle* pStyle = nullptr);

    // Destination in DIPs (default: the bitmap's natural size at 0,0);
    // source in the bitmap's DIPs (default: all of it).
    void DrawBitmap(const CBitmap& bitmap, const RectF* pDest = nullptr, float fOpacity = 1.f,
                    Interpolation interpolation = Interpolation::Linear, const RectF* pSource = nullptr,
                    CompositeMode mode = CompositeMode::SourceOver);
    // Draws an image at its natural size with a composition mode (the output
    // of an effect).
    void DrawImage(const CBitmap& bitmap, PointF targetOffset, Interpolation interpolation = Interpolation::Linear,
                   CompositeMode mode = CompositeMode::SourceOver);
    // Part of a larger image, drawn over the target exactly as the whole
    // image (wholeSize DIPs) would be at targetOffset: the part's pixels
    // start nLeft, nTop pixels into the whole image.
    void DrawImagePart(const CBitmap& part, PointF targetOffset, SizeF wholeSize, int nLeft, int nTop,
                       Interpolation interpolation = Interpolation::Linear);

    // The layout's box starts at origin.
    void DrawTextLayout(PointF origin, const CTextLayout& layout, const CBrush& brush);
    // Lays the text out in the rectangle and draws it.
    void DrawText(std::string_view svText, const CTextFormat& format, const RectF& rc, const CBrush& brush);
    // Outlined text: every glyph's outline is stroked with the outline brush
    // at the given width, then filled with the fill brush.
    void DrawOutlinedTextLayout(PointF origin, const CTextLayout& layout, const CBrush& outline, float fOutlineWidth,
                                const CBrush& fill);

    // An off-screen target of the given size in DIPs (default: this target's
    // size) at this target's resolution; null when the size is too large.
    std::unique_ptr<CBitmapRenderTarget> CreateCompatibleRenderTarget(SizeF sizeDips = {}) const;

    // The target's pixels, for drawing into them directly: given when the
    // target draws into an image surface with no transform and no clip
    // pushed (DIPs times GetPixelsPerDip() are then its pixels), empty
    // otherwise. Call MarkPixelsDirty() after writing.
    PixelBuffer GetPixels();
    void MarkPixelsDirty();

    // The underlying Cairo context (user space = DIPs under the current transform).
    cairo_t* GetCairo() const { return m_pCr; }

    // For a target whose pixels live in a display server: bitmaps drawn onto
    // it are sent there through a shared-memory pool that keeps every page it
    // ever held. With a wait set, a large bitmap drawn pixel for pixel (not
    // scaled or turned) goes in bands of rows and the wait (a round trip that
    // lets the server take each band) runs between them, so one band's pages
    // serve the whole picture. The pixels drawn are the same either way. Not
    // passed on to compatible targets.
    void SetUploadWait(std::function<void()> fnWait) { m_fnUploadWait = std::move(fnWait); }

protected:
    void Init(cairo_t* pCr, bool bOwn, SizeF sizeDips, float fPixelsPerDip);
    void ApplyMatrix();
    void StrokeCurrentPath(const CBrush& brush, float fWidth, const CStrokeStyle* pStyle);
    void FillCurrentPath(const CBrush& brush, FillMode mode = FillMode::Winding);
    // Saves the state and moves the origin to where the layout's lines start.
    bool BeginLayout(PointF origin, const CTextLayout& layout);
    // Paints the current source over the current clip (in bands when an
    // upload wait is set).
    void PaintSource(double dAlpha);
    bool IsPixelCopy(cairo_pattern_t* pSource) const;
    // The target's clip as rectangles of whole pixels; false for any other
    // shape.
    bool WholePixelClip(std::vector<cairo_rectangle_t>& aClip) const;
    // A large bitmap scaled with a linear sample over whole pixels of an
    // image surface, sampled by our own rows on the parallel team; false
    // (nothing drawn) where Cairo paints it.
    bool PaintScaledLinear(const CBitmap& bitmap, cairo_pattern_t* pPattern, const RectF& dst, double dAlpha);
    // A large copy pixel for pixel onto an image surface, in bands of rows on
    // the parallel team; false (nothing drawn) where it is painted in one go.
    bool CopyInBands(const CBitmap& bitmap, cairo_pattern_t* pPattern, const RectF& dst, double dAlpha);
    void PaintImage(const CBitmap& bitmap, PointF offset, SizeF clipSize, int nLeft, int nTop,
                    Interpolation interpolation, CompositeMode mode);

    cairo_t* m_pCr = nullptr;
    double m_adBase[6] = {1, 0, 0, 1, 0, 0};
    bool m_bOwnContext = false;
    SizeF m_size;
    float m_fPixelsPerDip = 1.f;
    Matrix3x2F m_transform;
    AntialiasMode m_antialias = AntialiasMode::PerPrimitive;
    uint32_t m_nMaxBitmapSize = 16384;
    int m_nClipDepth = 0;
    std::vector<float> m_afLayerOpacity; // geometry clips with opacity < 1
    std::function<void()> m_fnUploadWait;
};

// How many bitmaps were painted in bands on the parallel team so far, by
// every target of the process.
long BandedBitmapPaints();

class CBitmapRenderTarget : public CRenderTarget {
public:
    explicit CBitmapRenderTarget(CBitmap bitmap);
    // The drawn picture (shares pixels with the target; draw before reading).
    CBitmap GetBitmap() const;

private:
    CBitmap m_bitmap;
};

} // namespace gfx
