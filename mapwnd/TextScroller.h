#pragma once
// The scrolling-text strip without its window: the text (the lines joined by
// blanks) is drawn once into a bitmap one text height longer than the text;
// each paint then only copies slices of that bitmap at the offset the
// elapsed time gives, so the text enters at the right-hand margin, leaves at
// the left-hand one and repeats seamlessly. The offset comes from the time
// since the start, not from a count of timer ticks: a slow or missed paint
// never changes the speed. UI thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/RenderTarget.h"
#include "platform/gfx/Text.h"

class CTextScrollerStrip {
public:
    static constexpr std::uint32_t kStripColour = 0x502020; // 0x00BBGGRR: RGB 0x20, 0x20, 0x50
    static constexpr float kFontSize = 20.f;

    // Pixels per second at a speed setting (0 .. 20): (speed + 1) x 10, the
    // tenth of a pixel per 10 ms of the setting 0.
    static double PixelsPerSecond(int nSpeed);
    // The offset into a bitmap of width dWidth after dElapsed seconds.
    static double ScrollOffset(double dElapsedSeconds, int nSpeed, double dWidth);
    // The lines joined with one blank between them and one at the end.
    static std::string JoinLines(const std::vector<std::string>& aLines);

    // Replaces the lines by one text and stops the strip; the next start
    // renders it.
    void SetText(const std::string& strText);
    const std::vector<std::string>& GetLines() const { return m_aLines; }
    bool HasLines() const { return !m_aLines.empty(); }

    // Starts at dNowSeconds (any steady clock): joins the lines and renders
    // them (at fPixelsPerDip); false when nothing could be rendered.
    bool Start(double dNowSeconds, int nSpeed, float fPixelsPerDip);
    void Stop();
    bool IsRunning() const { return m_bRunning; }

    // The strip's height in pixels (0 until text was rendered).
    int GetStripPixels() const { return m_nStripPixels; }
    // The width of the rendered text bitmap with its trailing gap (DIPs).
    float GetLoopWidth() const { return m_fLoopWidth; }
    const std::string& GetText() const { return m_strText; }

    // The offset at dNowSeconds snapped to whole device pixels, -1 when not
    // running: a window repaints only when this changed.
    double PixelOffset(double dNowSeconds, float fPixelsPerDip) const;

    // Draws the strip along the bottom of the target: only the strip colour
    // while stopped or when the target is narrower than the margins.
    void Paint(gfx::CRenderTarget& rt, double dNowSeconds);
    // Forgets the rendered bitmap (device loss); the strip stops.
    void Reset();

private:
    bool RenderText(float fPixelsPerDip);

    std::vector<std::string> m_aLines;
    std::string m_strText;
    bool m_bRunning = false;
    int m_nSpeed = 10;
    double m_dStart = 0.0;
    std::unique_ptr<gfx::CTextFormat> m_pFormat;
    gfx::CBitmap m_bitmap;
    float m_fLoopWidth = 0.f, m_fStripHeight = 0.f, m_fSideMargin = 0.f;
    int m_nStripPixels = 0;
};
