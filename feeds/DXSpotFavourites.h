#pragma once
// The favourite DX-spot definitions: the favourites file "DXSpot
// Definitions.xml" (one topic filter per favourite), their list order, the
// generated default lists and the defaults file "Default_DXSpots.xml", the
// mode list of the definition dialog and the call-sign filter.
//
// Files are read through the shared XML loader (a file that does not parse
// is kept as "<name>.bad" and logged) and written atomically. UI thread.
#include <filesystem>
#include <string>
#include <vector>

#include "core/MyString.h"

// The favourites file in the data folder.
std::filesystem::path GetDXSpotDefinitionsPath();
// Fills aTopics from the file: entry i is "Topics_value_i" (empty when
// missing) for i below "Topics_count", but never more entries than the file
// holds value attributes for. A missing "Topics_count" empties the array; a
// missing or unreadable file (or one without "Root"/"Definitions") leaves it
// as it was. Returns true when the file was read.
bool LoadDXSpotDefinitions(CStringArray& aTopics, const std::filesystem::path& path = GetDXSpotDefinitionsPath());
bool SaveDXSpotDefinitions(const CStringArray& aTopics, const std::filesystem::path& path = GetDXSpotDefinitionsPath());

// The list order of CDXSpotDefinition::Compare (a stable bubble sort), with
// later duplicates of a topic removed.
CStringArray SortDXSpotDefinitions(const CStringArray& aTopics);
// The same order, in place, keeping duplicates.
void SortDXSpotDefinitionsInPlace(CStringArray& aTopics);

// The four example sender calls of the generated lists.
extern const char* const g_apszDXSpotExampleCalls[4];
// The five DXCC entities of the built-in defaults: Canada, England, France,
// Federal Republic Of Germany, United States Of America.
extern const int g_anDXSpotDefaultCountries[5];

// Whether a band (by GetBandLengthMM) takes part in the square and country
// definitions: the all-bands entry and 80m .. 15m.
bool IsInDXSpotGenerationWindow(const std::string& strBand);

// The built-in list from the home locator (its first four characters, upper
// case). A square definition is added only when the square is valid, so an
// empty home locator never yields a filter that asks for the whole feed.
CStringArray GenerateDefaultDefinitions(const std::string& strHomeLocator);
// The list from the defaults dialog's squares and DXCC codes.
CStringArray GenerateDefinitions(const CStringArray& aSquares, const std::vector<int>& anCodes);

// The values of the defaults dialog and its file.
struct CDXSpotDefaults {
    std::string astrSquare[5];
    bool abSquare[5] = {true, false, false, false, false}; // [0] always counts
    int anCountry[5] = {1, 223, 227, 230, 291};
    std::string astrCountry[5];
    bool abCountry[5] = {true, false, false, false, false};
    // Square 1 from the home locator, country names from the entity table.
    void Init(const std::string& strHomeLocator);
    // The squares and codes that count, in order.
    CStringArray GetSquares() const;
    std::vector<int> GetCodes() const;
    // "" when valid, else the verdict's error text.
    std::string Check() const;
};
std::filesystem::path GetDXSpotDefaultsPath();
bool LoadDXSpotDefaults(CDXSpotDefaults& defaults, const std::filesystem::path& path = GetDXSpotDefaultsPath());
bool SaveDXSpotDefaults(const CDXSpotDefaults& defaults, const std::filesystem::path& path = GetDXSpotDefaultsPath());

// The modes of the definition dialog, sorted without regard to case.
CStringArray BuildModeList();
// Keeps letters, digits and "/" (upper-cased); true when anything else went.
bool FilterCallsign(std::string& strCall);
