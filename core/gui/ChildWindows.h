#pragma once
// What the view and the frame ask of the three kinds of child window the view
// hosts: the map window, the station tiles and the scrolling-text strip. The
// real windows implement these interfaces; the view creates them through the
// factory functions of shell/ChildWindowFactory.cpp, so a window is swapped in
// by changing one line there.
#include <cstdint>
#include <string>

class wxWindow;
class CStation;

// The map window. Request flags are set by the view, the frame and dialogs and
// acted on at the next paint; every Request* also invalidates the window.
class IMapWindow {
public:
    virtual ~IMapWindow() = default;
    virtual wxWindow* GetWindow() = 0;

    virtual void RequestRecalc() = 0;       // rebuild the whole background
    virtual void RequestRedraw() = 0;       // redo the light redraw pass
    virtual void RequestResetBrushes() = 0; // appearance changed
    virtual void RequestReloadMap() = 0;    // reload the day-map image

    // The projection shown: 0 rectangular, 1 azimuthal equidistant (read
    // from the options, which alone keep it).
    virtual int GetProjection() const = 0;

    // The display-time tick (every 100 ms): a new second redraws the clock.
    virtual void UpdateDisplayTime() = 0;
    // The time shown instead of the clock while bUse is set (UTC seconds).
    virtual void SetUseOffsetTime(bool bUse) = 0;
    virtual bool IsUsingOffsetTime() const = 0;
    virtual void SetOffsetTime(std::int64_t tTime) = 0;
    virtual std::int64_t GetOffsetTime() const = 0;

    virtual void StepZoom(int nSteps) = 0; // +1 in, -1 out
    virtual void SetTextScroller(wxWindow* pScroller) = 0;
    // "Terravane::nMsgRedraw": a non-zero lParam recalculates, 0 does nothing.
    virtual void OnRedrawMessage(std::int64_t lParam) = 0;
    // Drops every cached drawing resource; the next paint rebuilds them.
    virtual void RecreateResources() = 0;
};

// One station tile.
class IStationTile {
public:
    virtual ~IStationTile() = default;
    virtual wxWindow* GetWindow() = 0;

    virtual void SetMap(IMapWindow* pMap) = 0;
    virtual void SetStation(const CStation& station) = 0;
    // The station's local time; tTime is the clock, which gates the rebuild
    // to once per update period (0 or below always rebuilds). Returns true
    // when the time text was rebuilt (and the tile was invalidated).
    virtual bool SetTime(std::int64_t tTime) = 0;
    // The footer text for the current time (sunrise or sunset countdown).
    virtual std::string GetSunriseSunsetText() = 0;
    virtual const std::string& GetFooter() const = 0;
    virtual void SetFooter(const std::string& strFooter) = 0; // drops the footer's cached text
    // Height fractions: title, time and footer (0.25, 0.55, 0.2 at first).
    virtual float GetTitleFraction() const = 0;
    virtual float GetFooterFraction() const = 0;
    virtual void SetFractions(float fTime, float fFooter) = 0;
    virtual void ReleaseBrushes() = 0;
    virtual void ReleaseTextResources() = 0;
    virtual void RecreateResources() = 0;
};

// The scrolling-text strip (WWV alerts).
class ITextScroller {
public:
    virtual ~ITextScroller() = default;
    virtual wxWindow* GetWindow() = 0;
    // Height of the rendered strip in pixels; 0 until text has been rendered.
    virtual int GetStripPixels() const = 0;
    // Replaces the lines by the one text; does not start the strip.
    virtual void SetText(const std::string& strText) = 0;
    // Shows and starts the strip when the scrolling text is on, else stops and
    // hides it; with bRestart a running strip is stopped first. Posts
    // "TerravaneApp::nMsgResize" to the view when it was shown or hidden.
    virtual void Update(bool bRestart) = 0;
    virtual void RecreateResources() = 0;
};
