#pragma once
// The choice of the day-map image under all layers: one of the built-in maps
// (two embedded in the program, the others files of the program folder) or a
// custom image file chosen by the user. The choice lives in the options
// (m_map.nDefault, m_map.bCustom, m_map.strFilename); the map window loads
// the image when it is asked to reload its map.
//
// Headless: no GUI here. The ribbon commands are rows of the view's command
// table (ViewCommands.h); the file dialog is the GUI's.
#include <filesystem>
#include <span>
#include <string>

#include "mapwnd/DayMaps.h"

class COptions;

// True when the map can be shown: an embedded image, or a file that exists
// as a regular file in the folder.
bool IsDayMapInstalled(const SDayMap& map, const std::filesystem::path& folder);
// The tooltip of a button whose map is not installed.
std::string DayMapMissingText(const SDayMap& map);

// The custom-file dialog: title and filters. GTK matches file patterns with
// case, so every pattern comes in both cases.
struct SMapFileFilter {
    const char* pszLabel;
    const char* pszPatterns; // "*.jpg;*.JPG;..."
};
const char* MapFileDialogTitle();
std::span<const SMapFileFilter> MapFileFilters();
// The filters as one wxWidgets wildcard string ("label|patterns|label|...").
std::string MapFileWildcard();

// Checks that a custom map file can be used: a regular, readable file that
// holds a JPEG, PNG or TIFF image (by its signature; an image that turns out to be
// damaged is left to the map window's fall-back). False with the reason.
bool CheckMapImageFile(const std::filesystem::path& path, std::string* pstrError);

// The custom file chosen in the dialog: checks it first; a file that cannot
// be used changes nothing and returns false with the reason. Otherwise sets
// m_map.strFilename and m_map.bCustom and runs the option-change protocol;
// the caller then asks the map window to reload.
bool ApplyCustomMapFile(COptions& options, const std::filesystem::path& path, std::string* pstrError);
