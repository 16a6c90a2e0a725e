/*
 * Decides whether a built-in day map can be shown, supplies the custom-map dialog's title and file
 * filters (as a table and as one wildcard string), and checks and applies a map file the user
 * picked. CheckMapImageFile looks at the file's status, opens it, reads at most eight leading
 * bytes and asks gfx::ImageKindOf what kind of image they begin. ApplyCustomMapFile runs that
 * check first and touches the options only when it passes.
 */
#include "shell/MapImageChoice.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include "core/AppLog.h"
#include "core/Options.h"
#include "platform/gfx/ImageDecode.h"

namespace {

// GTK's patterns match case: each in both.
constexpr SMapFileFilter kFilters[] = {
    {"Image File (*.JPG, *.PNG, *.TIF)", "*.jpg;*.JPG;*.jpeg;*.JPEG;*.png;*.PNG;*.tif;*.TIF;*.tiff;*.TIFF"},
    {"JPEG Image (*.JPG)", "*.jpg;*.JPG;*.jpeg;*.JPEG"},
    {"PNG Image (*.PNG)", "*.png;*.PNG"},
    {"TIF Image (*.TIF)", "*.tif;*.TIF;*.tiff;*.TIFF"},
};

} // namespace

bool IsDayMapInstalled(const SDayMap& map, const std::filesystem::path& folder)
{
    // A nonzero nResource counts as installed without looking in the folder.
    if (map.nResource != 0) return true;
    std::error_code ec;
    // The error_code overload turns a failed lookup into false instead of an exception.
    return std::filesystem::is_regular_file(folder / map.pszFile, ec);
}

std::string DayMapMissingText(const SDayMap& map)
{
    // A null pszFile gives empty quotes rather than a crash.
    return std::string("Not installed: \"") + (map.pszFile ? map.pszFile : "") + "\" is not in the program folder";
}

const char* MapFileDialogTitle()
{
    return "Select a JPEG, PNG or TIF map of the whole Earth, with the proportions 2 : 1";
}

std::span<const SMapFileFilter> MapFileFilters()
{
    return kFilters;
}

std::string MapFileWildcard()
{
    std::string str;
    for (const SMapFileFilter& filter : kFilters) {
        // The bar goes only before the second and later labels, so four filters give eight fields
        // joined by seven bars, with none at either end.
        if (!str.empty()) str += '|';
        str += filter.pszLabel;
        str += '|';
        str += filter.pszPatterns;
    }
    return str;
}

bool CheckMapImageFile(const std::filesystem::path& path, std::string* pstrError)
{
    auto fail = [&](const std::string& strWhy) {
        if (pstrError) *pstrError = "\"" + path.string() + "\" cannot be used as a map: " + strWhy;
        return false;
    };
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    // Any error while reading the status is reported as a missing file.
    if (ec || !std::filesystem::exists(status)) return fail("the file does not exist");
    if (!std::filesystem::is_regular_file(status)) return fail("it is not a file");
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(std::string("it cannot be opened (") + std::strerror(errno) + ")");
    unsigned char aHead[8] = {};
    // A file shorter than eight bytes sets eof and fail but not bad, so it goes on; gcount then
    // limits the view to the bytes actually read.
    in.read(reinterpret_cast<char*>(aHead), sizeof aHead);
    if (in.bad()) return fail("it cannot be read");
    if (gfx::ImageKindOf(std::string_view(reinterpret_cast<const char*>(aHead), static_cast<std::size_t>(in.gcount()))) ==
        gfx::ImageKind::Unknown)
        return fail("it is not a JPEG, PNG or TIFF image");
    return true;
}

bool ApplyCustomMapFile(COptions& options, const std::filesystem::path& path, std::string* pstrError)
{
    std::string strError;
    // The reason is collected locally so that it is logged even when the caller passes no
    // pstrError.
    if (!CheckMapImageFile(path, &strError)) {
        AppLog("Map image: %s", strError.c_str());
        if (pstrError) *pstrError = strError;
        return false;
    }
    options.m_map.strFilename = path.string();
    options.m_map.bCustom = true;
    options.SetModified();
    return true;
}
