#pragma once
// The drawing layer of Terravane over Cairo, Pango and fontconfig.
//
//   #include "platform/gfx/Gfx.h"
//
//   gfx::CBitmap bmp = gfx::CBitmap::Create(640, 480);      // premultiplied BGRA
//   gfx::CRenderTarget rt(bmp);                              // or a window's cairo_t
//   rt.BeginDraw();
//   rt.Clear(gfx::ColorFromRGB(0, 0, 0));
//   gfx::CSolidColorBrush white(gfx::ColorFromRGB(255, 255, 255));
//   gfx::CStrokeStyle dashed({.dashStyle = gfx::DashStyle::Custom}, {8.f, 4.f});  // in stroke widths
//   rt.DrawLine({10, 10}, {300, 10}, white, 1.5f, &dashed);
//   gfx::CPathGeometry path;                                 // lines, Béziers, arcs
//   path.BeginFigure({50, 50}, gfx::FigureBegin::Filled);
//   path.AddArc({{150, 50}, {50, 50}, 0, gfx::SweepDirection::Clockwise, gfx::ArcSize::Small});
//   path.EndFigure(gfx::FigureEnd::Closed);
//   rt.FillGeometry(path, white);
//   gfx::CTextFormat fmt("DejaVu Sans Mono", 20.f, 500, gfx::FontStyle::Normal, 5, "monospace");
//   gfx::CTextLayout layout("12:34", fmt, 1000.f, 5000.f);
//   gfx::TextMetrics tm = layout.GetMetrics();               // DirectWrite's definitions
//   rt.DrawTextLayout({20, 100}, layout, white);
//   auto off = rt.CreateCompatibleRenderTarget({200, 50});   // off-screen target
//   off->BeginDraw(); ... off->EndDraw();
//   rt.DrawBitmap(off->GetBitmap(), &destRect, 1.f, gfx::Interpolation::Linear);
//   rt.EndDraw();
//   std::string png = gfx::EncodePng(bmp);                   // write with WriteFileAtomic
//
// Everything is in DIPs; a render target knows its pixels per DIP. Brushes,
// stroke styles, geometries, formats and layouts belong to no target.
//
// Also here: Effects.h (blur, shadow, light, compositions; DropShadow for a
// panel), ImageDecode.h (JPEG/PNG decoding with scaling, ScaleBitmap for the
// cached copies of large maps), gui/WxCairo.h (the Cairo context of a wxDC).
// The map's own helpers build on this: mapwnd/TextFormat.h (CreateTextFormat
// from a family list), mapwnd/LoadImageFile.h, mapwnd/OutlinedText.h,
// mapwnd/LightingEffect.h, mapwnd/PanelShadow.h, mapwnd/gui/Direct2DBaseWnd.h.
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Brush.h"
#include "platform/gfx/Effects.h"
#include "platform/gfx/Geometry.h"
#include "platform/gfx/GfxTypes.h"
#include "platform/gfx/ImageDecode.h"
#include "platform/gfx/RenderTarget.h"
#include "platform/gfx/Text.h"
