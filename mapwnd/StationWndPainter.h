#pragma once
// The picture of a station tile: three bands (title, local time, footer)
// with fonts fitted to the tile, drawn through the drawing layer onto any
// render target (the tile window's, or a bitmap in a test or a screenshot).
//
// Brushes, formats and layouts are made at the first draw and kept; each
// Release* drops some of them and the next draw rebuilds exactly what is
// missing.
#include <memory>
#include <string>

#include "platform/gfx/Gfx.h"

class COptions;

class CStationWndPainter {
public:
    static constexpr const char* kFontFamilies = "Consolas,Lucida console,Courier New";
    // No text of a tile is drawn smaller than this (DIPs; a cap height of
    // about 6 to 7 pixels): a band's fitted size is raised to it, and a
    // title too long for the tile at that size is shortened with an ellipsis.
    static constexpr float kMinFontSize = 10.f;

    // The lowest tile, twice as wide as high, in which every band fits its
    // text at kMinFontSize or more (the footer band only when bFooter). The
    // view's layout gives no tile less.
    static int MinimumTileHeight(bool bFooter);

    // The options give the tiles' colours ("m_stations.side.colBack",
    // "m_stations.side.colText") and the footer switch ("m_stations.side.nFooter").
    explicit CStationWndPainter(const COptions& options);

    // Draws the tile over the whole target; nothing when bShown is false.
    // Answers true.
    bool Draw(gfx::CRenderTarget& target, bool bShown);

    // The font size at which the text fills the share a of the width W or the
    // share b of the band f x H, whichever is smaller (0 when f is 0).
    float FitFontSize(gfx::SizeF sizeTarget, const std::string& strText, float f, float a, float b);

    void ReleaseBrushes();
    // The three formats and the three layouts.
    void ReleaseTextResources();
    // The time layout only (a new time text).
    void ReleaseTimeLayout() { m_pTimeLayout.reset(); }
    // The footer format and layout (a new footer text).
    void ReleaseFooter();
    // Everything, the measuring format too (device loss, resolution change).
    void ReleaseAll();

    std::string m_strTitle;
    // The title as drawn: m_strTitle, or its beginning and an ellipsis when
    // it is wider than the tile at the smallest legible size.
    std::string m_strShownTitle;
    std::string m_strTime = "00:00";
    std::string m_strFooter = "Footer";

    // Band fractions of the tile height and their font sizes.
    float m_fTitle = 0.25f;
    float m_fTime = 0.55f;
    float m_fFooter = 0.2f;
    float m_fTitleSize = 0.f;
    float m_fTimeSize = 0.f;
    float m_fFooterSize = 0.f;

    gfx::TextMetrics m_titleMetrics, m_timeMetrics, m_footerMetrics;
    gfx::OverhangMetrics m_titleOverhang, m_timeOverhang, m_footerOverhang;

    bool HasBrushes() const { return m_pBackBrush != nullptr; }
    bool HasTextFormats() const { return m_pTitleFormat != nullptr; }
    bool HasFooterLayout() const { return m_pFooterLayout != nullptr; }

private:
    void CreateBrushes();
    void LayoutPass(gfx::SizeF size);
    gfx::CTextFormat& MeasureFormat();
    // The width of strText at font size fSize, measured at size 20.
    float MeasuredWidth(const std::string& strText, float fSize);
    std::unique_ptr<gfx::CTextLayout> MakeLayout(const std::string& strText, const gfx::CTextFormat& format,
                                                 gfx::TextMetrics* pMetrics, gfx::OverhangMetrics* pOverhang) const;

    const COptions& m_options;
    std::unique_ptr<gfx::CTextFormat> m_pMeasureFormat;
    std::unique_ptr<gfx::CTextFormat> m_pTitleFormat, m_pTimeFormat, m_pFooterFormat;
    std::unique_ptr<gfx::CTextLayout> m_pTitleLayout, m_pTimeLayout, m_pFooterLayout;
    std::unique_ptr<gfx::CSolidColorBrush> m_pBackBrush, m_pBorderBrush, m_pTitleBrush, m_pTimeBrush, m_pFooterBrush;
};
