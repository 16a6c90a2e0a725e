// Stand-ins for the view's child windows until the real ones are wired in
// below: a plain map window with a coordinate grid and the time, station
// tiles with the title and the time, and a strip that shows its text.
#include "shell/ChildWindowFactory.h"

#include <wx/dcbuffer.h>
#include <wx/window.h>

#include <ctime>

#include "core/RegisteredMessages.h"
#include "core/Station.h"
#include "shell/MainFrame.h"
#include "shell/TerravaneApp.h"

namespace {

wxColour FromColorRef(std::uint32_t col)
{
    return wxColour(col & 0xFF, (col >> 8) & 0xFF, (col >> 16) & 0xFF);
}

std::int64_t NowUtc()
{
    return static_cast<std::int64_t>(std::time(nullptr));
}

class CPlaceholderMapWnd : public wxWindow, public IMapWindow {
public:
    explicit CPlaceholderMapWnd(wxWindow* pParent)
        : wxWindow(pParent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE)
    {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &CPlaceholderMapWnd::OnPaint, this);
    }

    wxWindow* GetWindow() override { return this; }
    void RequestRecalc() override { m_bRecalc = true; Refresh(false); }
    void RequestRedraw() override { m_bRedraw = true; Refresh(false); }
    void RequestResetBrushes() override { Refresh(false); }
    void RequestReloadMap() override { Refresh(false); }
    void SetProjection(int n) override { m_nProjection = n; }
    int GetProjection() const override { return m_nProjection; }
    void UpdateDisplayTime() override
    {
        const std::int64_t t = m_bUseOffsetTime ? m_tOffsetTime : NowUtc();
        if (t != m_tShown && m_nProjection == 0) {
            m_tShown = t;
            Refresh(false);
        }
    }
    void SetUseOffsetTime(bool bUse) override { m_bUseOffsetTime = bUse; }
    bool IsUsingOffsetTime() const override { return m_bUseOffsetTime; }
    void SetOffsetTime(std::int64_t t) override { m_tOffsetTime = t; }
    std::int64_t GetOffsetTime() const override { return m_tOffsetTime; }
    void SetShadeAlpha(int nAlpha) override { m_nShadeAlpha = nAlpha; }
    void StepZoom(int) override {}
    void SetTextScroller(wxWindow* p) override { m_pScroller = p; }
    void OnRedrawMessage(std::int64_t lParam) override
    {
        if (lParam != 0)
            RequestRecalc();
    }
    void RecreateResources() override { RequestRedraw(); }

private:
    void OnPaint(wxPaintEvent&)
    {
        wxAutoBufferedPaintDC dc(this);
        const wxSize size = GetClientSize();
        dc.SetBackground(wxBrush(wxColour(16, 40, 72)));
        dc.Clear();
        dc.SetPen(wxPen(wxColour(60, 90, 130)));
        for (int nLon = -180; nLon <= 180; nLon += 30) {
            const int x = static_cast<int>((nLon + 180) / 360.0 * (size.x - 1));
            dc.DrawLine(x, 0, x, size.y);
        }
        for (int nLat = -90; nLat <= 90; nLat += 30) {
            const int y = static_cast<int>((90 - nLat) / 180.0 * (size.y - 1));
            dc.DrawLine(0, y, size.x, y);
        }
        const std::time_t t = static_cast<std::time_t>(m_tShown ? m_tShown : NowUtc());
        std::tm tmUtc{};
        gmtime_r(&t, &tmUtc);
        char sz[64];
        std::strftime(sz, sizeof(sz), "%H:%M:%S UTC", &tmUtc);
        dc.SetTextForeground(*wxWHITE);
        dc.SetFont(wxFontInfo(18).Family(wxFONTFAMILY_TELETYPE));
        dc.DrawText(sz, 20, 20);
        m_bRecalc = m_bRedraw = false;
    }

    bool m_bRecalc = true;
    bool m_bRedraw = true;
    int m_nProjection = 0;
    bool m_bUseOffsetTime = false;
    std::int64_t m_tOffsetTime = 0;
    std::int64_t m_tShown = 0;
    int m_nShadeAlpha = 0;
    wxWindow* m_pScroller = nullptr;
};

class CPlaceholderStationWnd : public wxWindow, public IStationTile {
public:
    explicit CPlaceholderStationWnd(wxWindow* pParent) : wxWindow(pParent, wxID_ANY, wxPoint(0, 0), wxSize(1, 1))
    {
        Hide();
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &CPlaceholderStationWnd::OnPaint, this);
        Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent&) {
            // A double-click opens the station list.
            wxCommandEvent command(wxEVT_MENU, 32793);
            if (wxWindow* pTop = wxGetTopLevelParent(this))
                wxPostEvent(pTop, command);
        });
    }

    wxWindow* GetWindow() override { return this; }
    void SetMap(IMapWindow* pMap) override { m_pMap = pMap; }
    void SetStation(const CStation& station) override { m_station = station; }
    bool SetTime(std::int64_t t) override
    {
        if (t < 0) {
            m_strTime = "00:00";
            m_nMinute = -1;
            Refresh(false);
            return true;
        }
        if (t / 60 == m_nMinute)
            return false;
        m_nMinute = t / 60;
        const std::time_t tt = static_cast<std::time_t>(t);
        std::tm tmUtc{};
        gmtime_r(&tt, &tmUtc);
        char sz[16];
        std::snprintf(sz, sizeof(sz), "%02d:%02d", tmUtc.tm_hour, tmUtc.tm_min);
        m_strTime = sz;
        Refresh(false);
        return true;
    }
    std::string GetSunriseSunsetText() override { return {}; }
    const std::string& GetFooter() const override { return m_strFooter; }
    void SetFooter(const std::string& str) override { m_strFooter = str; }
    float GetTitleFraction() const override { return m_fTitle; }
    float GetFooterFraction() const override { return m_fFooter; }
    void SetFractions(float fTime, float fFooter) override
    {
        m_fTime = fTime;
        m_fFooter = fFooter;
    }
    void ReleaseBrushes() override {}
    void ReleaseTextResources() override {}
    void RecreateResources() override { Refresh(false); }

private:
    void OnPaint(wxPaintEvent&)
    {
        wxAutoBufferedPaintDC dc(this);
        const COptions& options = wxGetApp().m_options;
        dc.SetBackground(wxBrush(FromColorRef(options.m_stations.side.colBack)));
        dc.Clear();
        dc.SetTextForeground(FromColorRef(options.m_stations.side.colText));
        const wxSize size = GetClientSize();
        const int nTitle = static_cast<int>(size.y * m_fTitle);
        dc.SetFont(wxFontInfo(std::max(6, nTitle * 2 / 3)));
        dc.DrawLabel(wxString::FromUTF8(m_station.m_strTitle), wxRect(0, 0, size.x, nTitle), wxALIGN_CENTRE);
        const int nTime = static_cast<int>(size.y * m_fTime);
        dc.SetFont(wxFontInfo(std::max(6, nTime * 2 / 3)).Family(wxFONTFAMILY_TELETYPE));
        dc.DrawLabel(m_strTime, wxRect(0, nTitle, size.x, nTime), wxALIGN_CENTRE);
    }

    IMapWindow* m_pMap = nullptr;
    CStation m_station;
    std::string m_strTime = "00:00";
    std::string m_strFooter;
    std::int64_t m_nMinute = -1;
    float m_fTitle = 0.25f, m_fTime = 0.55f, m_fFooter = 0.2f;
};

class CPlaceholderScrollerWnd : public wxWindow, public ITextScroller {
public:
    explicit CPlaceholderScrollerWnd(wxWindow* pParent) : wxWindow(pParent, wxID_ANY, wxPoint(0, 0), wxSize(1, 1))
    {
        Hide();
        Bind(wxEVT_PAINT, &CPlaceholderScrollerWnd::OnPaint, this);
    }

    wxWindow* GetWindow() override { return this; }
    int GetStripPixels() const override { return m_strText.empty() ? 0 : 24; }
    void SetText(const std::string& str) override
    {
        m_strText = str;
        Refresh();
    }
    void Update(bool) override
    {
        const bool bShow = wxGetApp().m_options.m_scrollText.bEnable;
        if (bShow != IsShown()) {
            Show(bShow);
            if (CMainFrame* pFrame = wxGetApp().GetMainFrame())
                pFrame->PostMessage({tvmsg::TerravaneApp::nMsgResize, 0, 0, {}, {}, {}});
        }
    }
    void RecreateResources() override { Refresh(); }

private:
    void OnPaint(wxPaintEvent&)
    {
        wxPaintDC dc(this);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        dc.SetTextForeground(*wxWHITE);
        dc.DrawText(wxString::FromUTF8(m_strText), 4, 2);
    }

    std::string m_strText;
};

}  // namespace

IMapWindow* CreateMapWindow(wxWindow* pParent)
{
    return new CPlaceholderMapWnd(pParent);
}

IStationTile* CreateStationTile(wxWindow* pParent)
{
    return new CPlaceholderStationWnd(pParent);
}

ITextScroller* CreateTextScroller(wxWindow* pParent)
{
    return new CPlaceholderScrollerWnd(pParent);
}
