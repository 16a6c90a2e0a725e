#pragma once
// Small helpers of the GUI tests.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <wx/evtloop.h>
#include <wx/timer.h>

namespace guitest {

// Runs the event loop for about nMs milliseconds.
inline void RunFor(int nMs)
{
    wxGUIEventLoop loop;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&loop](wxTimerEvent&) { loop.Exit(); });
    timer.StartOnce(nMs);
    loop.Run();
}

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace guitest
