#pragma once
// Rotator presets: named bearings the antenna can be turned to with one ribbon
// button, given in degrees or as a Maidenhead locator (whose great-circle
// bearing from home is worked out when the preset is edited). They are kept in
// "RotatorPresets.xml" in the data folder.
//
// Threading: UI thread only. Errors: a missing file leaves the list as it
// was; a file that cannot be parsed is kept as "<name>.bad" (logged) and adds
// nothing; a bearing outside 0..359 is brought into that range as it is read.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

struct CRotatorPreset {
    bool m_bTypeBearing = true;   // bearing given in degrees (else from the locator)
    bool m_bTitleDefault = false; // title generated from the bearing or locator ("Auto")
    bool m_bShow = true;          // has a ribbon button
    std::string m_strLocator;     // normalised, at most 6 characters
    std::string m_strTitle;
    int m_nBearing = 0; // degrees 0..359

    bool operator==(const CRotatorPreset&) const = default;
};

class CRotatorPresetList {
public:
    void Add(const CRotatorPreset& preset) { m_aPresets.push_back(preset); }
    void RemoveAll() { m_aPresets.clear(); }
    void Copy(const CRotatorPresetList& other) { m_aPresets = other.m_aPresets; }

    // Appends the file's presets (the list is not emptied first).
    bool Load(const std::filesystem::path& path);
    // Writes the whole list, atomically.
    bool Save(const std::filesystem::path& path) const;

    std::size_t GetCount() const { return m_aPresets.size(); }
    CRotatorPreset& operator[](std::size_t i) { return m_aPresets[i]; }
    const CRotatorPreset& operator[](std::size_t i) const { return m_aPresets[i]; }
    std::vector<CRotatorPreset>& GetPresets() { return m_aPresets; }
    const std::vector<CRotatorPreset>& GetPresets() const { return m_aPresets; }

    // "RotatorPresets.xml" in the data folder.
    static std::filesystem::path GetDefaultPath();

private:
    std::vector<CRotatorPreset> m_aPresets;
};

// The locator as a preset keeps it: the first four characters upper-case, the
// fifth and sixth lower-case, anything after the sixth dropped.
std::string NormalisePresetLocator(std::string_view strLocator);

// The initial great-circle bearing from home to the centre of the locator's
// square, rounded to whole degrees (halves away from zero; 360 is possible
// just west of north); -1 for a locator that is not valid.
int PresetBearingFromLocator(double dHomeLatDeg, double dHomeLonDeg, std::string_view strLocator);

// Orders the presets by title (case-insensitive) or by bearing, ascending;
// presets with equal keys keep their order.
void SortPresetsByTitle(std::vector<CRotatorPreset>& aPresets);
void SortPresetsByBearing(std::vector<CRotatorPreset>& aPresets);
