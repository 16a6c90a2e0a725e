#pragma once
// The web pages the frame's link commands open. Every address is a value of
// the settings store, so that a user (or a test) can point it elsewhere; a
// missing value is written there with its default. The maker's own pages
// have no default: their commands stay disabled until an address is set, and
// their tooltip names the value to set.
#include <string>
#include <vector>

#include "core/MapCentre.h"

class CMySettingsStore;

struct SFrameLink {
    int nId;                // command id
    const char* pszKey;     // the settings value
    const char* pszDefault; // "" for the maker's pages
    bool bErrorBox;         // opened through the error-box routine
};

// One row per command: 360 and 32806 (home page), 405 (map images), 32922
// (donations), 32926 (social media), 426 (grid squares), 32964-32969 (the
// Moon's web sites).
const std::vector<SFrameLink>& GetFrameLinks();

// The address of each link command, read from the store (missing values are
// written with their default). An empty address: the command is disabled.
class CFrameLinkAddresses {
public:
    void Read(CMySettingsStore& store);
    // The address for a command id; empty when none is set or the id is not
    // a link command.
    std::string Get(int nId) const;
    // The tooltip of a disabled link command ("" while it has an address).
    std::string GetUnavailableText(int nId) const;

private:
    std::vector<std::pair<int, std::string>> m_aAddresses;
};

// The label of the Centre "Select" button for a centre mode: "Satellite",
// "Moon", "Home", "Shadow", "Sun", else "Lon. %d°" (a no-break space after
// "Lon."), UTF-8; and the icon that goes with it.
std::string CentreSelectLabel(const CMapCentre& centre);
const char* CentreSelectIcon(const CMapCentre& centre);
