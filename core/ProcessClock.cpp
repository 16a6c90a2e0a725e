#include "core/ProcessClock.h"

#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

double BootTimeMs()
{
    timespec now{};
    if (clock_gettime(CLOCK_BOOTTIME, &now) != 0) return -1.0;
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1.0e6;
}

double g_dProgramStartMs = -1.0;

// Runs before the program's other static initialisers.
__attribute__((constructor(101))) void NoteProgramStart()
{
    g_dProgramStartMs = BootTimeMs();
}

} // namespace

double MillisecondsSinceProcessStart()
{
    // Field 22 of /proc/self/stat: the start time in clock ticks after boot.
    // The command name (field 2) may hold blanks, so fields are counted from
    // its closing parenthesis.
    std::ifstream in("/proc/self/stat");
    std::string strStat;
    if (!std::getline(in, strStat)) return -1.0;
    const size_t nParen = strStat.rfind(')');
    if (nParen == std::string::npos) return -1.0;
    std::istringstream fields(strStat.substr(nParen + 1));
    std::string strField;
    for (int nField = 3; nField <= 22; ++nField)
        if (!(fields >> strField)) return -1.0;
    const long nTicksPerSecond = sysconf(_SC_CLK_TCK);
    const double dNowMs = BootTimeMs();
    if (nTicksPerSecond <= 0 || dNowMs < 0.0) return -1.0;
    const double dStartMs = std::strtod(strField.c_str(), nullptr) * 1000.0 / static_cast<double>(nTicksPerSecond);
    return dNowMs - dStartMs;
}

double MillisecondsSinceProgramStart()
{
    const double dNowMs = BootTimeMs();
    if (g_dProgramStartMs < 0.0 || dNowMs < 0.0) return MillisecondsSinceProcessStart();
    return dNowMs - g_dProgramStartMs;
}
