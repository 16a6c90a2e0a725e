#pragma once
// Where a map window of a test finds its images, and how long it waits for them.
#include <filesystem>

#include "mapwnd/TerravaneWnd.h"
#include "support/Waits.h"

namespace maptest {

// The window's maps come from dir; a decode that must come is waited for up
// to the shared limit (the window's own limit is for a user's machine).
inline void UseImages(CTerravaneWnd& wnd, const std::filesystem::path& dir)
{
    wnd.SetImageFolder(dir);
    wnd.SetImageWaitMs(tvtest::kMustComeMs);
}

} // namespace maptest
