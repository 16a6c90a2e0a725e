// A panel steps aside from the panels drawn before it in the same frame: in
// its own direction while it stays inside the visible map, else in the next
// one, else it keeps the place its layer gave it.
#include <gtest/gtest.h>

#include "core/Options.h"
#include "mapwnd/TerravaneWnd.h"

namespace {

TEST(PanelPlaces, APanelStepsAsideFromThoseDrawnBeforeIt)
{
    COptions o;
    o.SetDefaults(true);
    CTerravaneWnd wnd(o);
    wnd.m_rcView = {0.f, 0.f, 1000.f, 500.f};
    // A clock across the bottom middle and a status line at the top left.
    wnd.AddPanelPlace(EFrameLayer::Clock, {300.f, 400.f, 700.f, 490.f}, {310.f, 405.f, 690.f, 485.f});
    wnd.AddPanelPlace(EFrameLayer::DXStatus, {10.f, 10.f, 200.f, 30.f}, {15.f, 12.f, 195.f, 28.f});
    const struct {
        const char* pszWhat;
        CMapRect rc;
        std::initializer_list<EPanelMove> aMoves;
        CMapRect rcExpected;
    } aCases[] = {
        {"clear already", {10.f, 100.f, 100.f, 150.f}, {EPanelMove::Up}, {10.f, 100.f, 100.f, 150.f}},
        {"up above the clock", {600.f, 420.f, 800.f, 490.f}, {EPanelMove::Up}, {600.f, 325.f, 800.f, 395.f}},
        {"down below the line", {10.f, 10.f, 100.f, 60.f}, {EPanelMove::Down}, {10.f, 35.f, 100.f, 85.f}},
        {"right of the line", {10.f, 10.f, 60.f, 40.f}, {EPanelMove::Right}, {205.f, 10.f, 255.f, 40.f}},
        {"left of the clock", {650.f, 300.f, 750.f, 480.f}, {EPanelMove::Left}, {195.f, 300.f, 295.f, 480.f}},
        // No room above (it would leave the map): down is tried next, then
        // the layer's own place is kept.
        {"no room above", {10.f, 20.f, 100.f, 60.f}, {EPanelMove::Up, EPanelMove::Down}, {10.f, 35.f, 100.f, 75.f}},
        {"no room at all", {300.f, 0.f, 700.f, 495.f}, {EPanelMove::Up, EPanelMove::Down}, {300.f, 0.f, 700.f, 495.f}},
    };
    for (const auto& c : aCases) {
        const CMapRect rc = wnd.PlaceClearOfPanels(c.rc, c.aMoves, 5.f);
        EXPECT_EQ(rc, c.rcExpected) << c.pszWhat << ": " << rc.left << "," << rc.top << "," << rc.right << ","
                                    << rc.bottom;
    }
    // Touching edges do not meet.
    EXPECT_FALSE(PanelRectsMeet({0.f, 0.f, 10.f, 10.f}, {10.f, 0.f, 20.f, 10.f}));
    EXPECT_TRUE(PanelRectsMeet({0.f, 0.f, 10.f, 10.f}, {9.f, 9.f, 20.f, 20.f}));
}

} // namespace
