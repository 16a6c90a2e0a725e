#pragma once
// Helpers for the fuzz targets: each target feeds one parser of outside
// input with the bytes libFuzzer makes, and must never crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/AppLog.h"
#include "core/AtomicFile.h"
#include "core/GetWebPage.h"

namespace fuzz {

inline std::string_view Bytes(const uint8_t* pData, size_t nSize)
{
    return {reinterpret_cast<const char*>(pData), nSize};
}

// A file for parsers that read from a path, in a private folder of this
// process (rewritten for each input).
inline std::filesystem::path WriteInput(std::string_view sv, const char* pszName)
{
    static const std::filesystem::path dir = [] {
        std::string strTemplate = (std::filesystem::temp_directory_path() / "tvfuzz-XXXXXX").string();
        return std::filesystem::path(mkdtemp(strTemplate.data()));
    }();
    const std::filesystem::path path = dir / pszName;
    // Parsers move damaged files aside; start from a clean folder each time.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        std::filesystem::remove(entry.path(), ec);
    WriteFileAtomic(path, sv);
    return path;
}

inline CStringArray Lines(std::string_view sv)
{
    CStringArray aLines;
    CGetWebPage::SplitLines(sv, aLines);
    return aLines;
}

// The log stays small however many inputs run.
inline void QuietLog()
{
    static bool bDone = [] {
        CAppLog::Get().SetLimits(100, 1 << 16);
        TakeFileNotices();
        return true;
    }();
    (void)bDone;
    TakeFileNotices();
}

} // namespace fuzz
