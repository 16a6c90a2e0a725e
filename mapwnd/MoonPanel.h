#pragma once
// The Moon panel of the flat map: rise and set, sub-lunar point, azimuth and
// elevation, age, distance, diameter, position angle, right ascension and
// declination, illumination and phase name, over a picture of the Moon's face
// shaded for its phase; and the Moon's tracking text.
//
// The values are a pure function of the display time, the options and the
// Moon library's answer (ComputeMoonPanelValues); the panel keeps them for a
// displayed second and draws onto any render target. UI thread only (the
// Moon library's calls must not overlap).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/TrackingText.h"
#include "mapwnd/MapViewport.h"
#include "platform/gfx/RenderTarget.h"
#include "platform/gfx/Text.h"

class CMoonDataLibrary;
class COptions;
class CTerravaneWnd;

constexpr double kSynodicMonthDays = 29.530588853;
constexpr double kKmPerAu = 149597870.7;

struct CMoonPanelValues {
    std::int64_t tDisplay = 0;
    // The program's own routines.
    std::int64_t tRise = 0, tSet = 0;
    bool bRise = false, bSet = false, bAbove = false;
    double dSubLatDeg = 0.0, dSubLonDeg = 0.0; // sub-lunar point, longitude -180..180
    double dAzimuthDeg = 0.0, dElevationDeg = 0.0, dRangeRateKmS = 0.0;
    double dAgeDays = 0.0, dDiameterDeg = 0.0, dPositionAngleDeg = 0.0, dIllumination = 0.0;
    // The Moon library's answer (bQuorand) or the program's own values.
    bool bQuorand = false;
    int nRaSeconds = 0;       // seconds of time, 0..86399
    double dDistanceKm = 0.0; // topocentric with the library, else geocentric
    double dDecDeg = 0.0;
    double dPhase = 0.0; // age / synodic month, 0..1
};

// Runs the Moon routines and asks the library for the display time and the
// home point of the options.
CMoonPanelValues ComputeMoonPanelValues(std::int64_t tDisplay, const COptions& options,
                                        const CMoonDataLibrary& library);

// The phase name of a phase fraction 0..1, padded to 13 characters ("New Moon     ").
const char* MoonPanelPhaseName(double dPhase);

// The panel's text lines, in order.
std::vector<std::string> MoonPanelLines(const CMoonPanelValues& v, const COptions& options);

// The Moon's tracking text for the options' interface (m_nDDEFormat 1 or 2)
// when the Moon is the tracked object (m_nDDETrack 1); empty otherwise.
std::string MoonTrackingText(const CMoonPanelValues& v, const COptions& options);

class CMoonPanel {
public:
    // Draws the panel for the window's display time (values recomputed when
    // the second changed) and records its box in wnd.m_rcMoonPanel.
    void Draw(CTerravaneWnd& wnd, gfx::CRenderTarget& rt);

    const CMoonPanelValues& GetValues() const { return m_values; }
    const std::vector<std::string>& GetLines() const { return m_astrLines; }
    // The last tracking text built, and whether it was new (a new second,
    // interface or text) and so was posted to the tracking server.
    const std::string& GetTrackingText() const { return m_strTrackingText; }
    bool IsTrackingTextNew() const { return m_bTrackingTextNew; }
    int GetComputeCount() const { return m_nComputes; }

    // The values for a display time, computed at most once per second; a
    // new tracking text is posted (PostTrackingData).
    void Update(std::int64_t tDisplay, const COptions& options, const CMoonDataLibrary& library);

private:
    void DrawPicture(CTerravaneWnd& wnd, gfx::CRenderTarget& rt, const gfx::RectF& rcPicture, float fCaptionSize);

    bool m_bValid = false;
    CMoonPanelValues m_values;
    std::vector<std::string> m_astrLines;
    std::string m_strTrackingText;
    bool m_bTrackingTextNew = false;
    CTrackingTextMemory m_tracking;
    int m_nComputes = 0;
    float m_fLineSize = 0.f;
    std::unique_ptr<gfx::CTextFormat> m_pLineFormat, m_pCaptionFormat;
    std::vector<std::unique_ptr<gfx::CTextLayout>> m_apLayouts;
};

// Installs the Moon panel into the window's frame layers.
void InstallMoonPanel(CTerravaneWnd& wnd);
