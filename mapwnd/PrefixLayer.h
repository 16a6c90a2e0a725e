#pragma once
// The call-sign prefix layer: the ARRL prefix of every active country of the
// country database written at the country's position on the flat map, moved
// aside where it would overlap a label placed before it (first pass: each
// label at its own place; second pass: up to 100 places on rings around it).
//
// Bounded whatever the database holds: labels of 40 characters or more are
// not drawn, and at most 1000 labels are placed per run.
// UI thread only.
#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "mapwnd/CountryDatabase.h"
#include "mapwnd/LayerView.h"
#include "mapwnd/OutlinedText.h"
#include "platform/gfx/RenderTarget.h"

struct CPrefixBox {
    int left = 0, top = 0, right = 0, bottom = 0;
    // Rectangle intersection; touching edges do not intersect.
    bool Intersects(const CPrefixBox& o) const
    {
        return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
    }
};

class CPrefixLayer {
public:
    static constexpr size_t kMaxLabelLength = 40;
    static constexpr size_t kMaxPlaced = 1000;

    CCountryDatabase& GetDatabase() { return m_db; }
    // Use another database (tests); null: the layer's own.
    void SetDatabase(CCountryDatabase* pDb) { m_pDb = pDb; }

    // nPrefixZoom: m_standard.nPrefixZoom; bOutline: m_standard.bPrefixOutline.
    void Draw(gfx::CRenderTarget& rt, const CLayerView& view, int nPrefixZoom, bool bOutline);
    // The resources are dropped and the database read again at the next run
    // (the drawing resources were re-created, or a new file was downloaded).
    void Invalidate();

    // Label size for m_standard.nPrefixZoom.
    static float FontSize(int nPrefixZoom) { return static_cast<float>(nPrefixZoom) * 16.0f / 100.0f + 8.0f; }
    // The plain labels: black glyphs in a white halo.
    static constexpr gfx::ColorF kPlainText{0.f, 0.f, 0.f, 1.f};
    static constexpr gfx::ColorF kPlainHalo{1.f, 1.f, 1.f, 1.f};
    // The width of the white halo stroked round the plain labels' glyphs.
    static float PrefixHaloWidth(float fFontSize) { return std::max(2.0f, fFontSize / 5.0f); }
    // Candidate j of a box (ring j / 8, direction j % 8), h the label height,
    // rcMap the map rectangle.
    static CPrefixBox Candidate(const CPrefixBox& box, int j, float h, const CMapRect& rcMap);

    // Boxes placed by the last run, with the index of their country (tests).
    const std::vector<CPrefixBox>& GetPlaced() const { return m_aPlaced; }
    const std::vector<int>& GetPlacedCountries() const { return m_anPlacedCountry; }
    int GetSizeMeasurements() const { return m_nMeasurements; }

private:
    CCountryDatabase& Db() { return m_pDb ? *m_pDb : m_db; }
    bool Position(const CLayerView& view, double dLat, double dLon, float& x, float& y) const;

    CCountryDatabase m_db;
    CCountryDatabase* m_pDb = nullptr;
    bool m_bInitialised = false;
    float m_fSize = 0.0f;
    std::unique_ptr<gfx::CTextFormat> m_pFormat;
    gfx::CSolidColorBrush m_brBlack{kPlainText};
    gfx::CSolidColorBrush m_brHalo{kPlainHalo};
    std::unique_ptr<gfx::CTextFormat> m_pOutlineFormat;
    std::unique_ptr<COutlinedTextEffect> m_pEffect;
    CCustomTextRenderer m_renderer;
    std::array<float, kMaxLabelLength> m_afHeight{}, m_afWidth{};
    std::vector<std::unique_ptr<gfx::CTextLayout>> m_aLayouts;
    std::vector<CPrefixBox> m_aPlaced;
    std::vector<int> m_anPlacedCountry;
    std::vector<uint8_t> m_abDone;
    int m_nMeasurements = 0;
};
