#pragma once
// The program's closing flag. The main frame sets it when it starts closing;
// web downloads and waits in progress stop when they see it.
#include <atomic>

std::atomic<bool>& GetClosingFlag();
inline bool IsClosing()
{
    return GetClosingFlag().load();
}
