#pragma once
// The crash reporter: on a fatal signal a backtrace is written to
// "Crash-<pid>.txt" in the data folder, then the signal takes its default
// course (a second fault is left to the system).
#include <filesystem>

void InstallCrashHandler(const std::filesystem::path& folder, const char* pszVersion);
