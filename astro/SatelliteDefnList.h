#pragma once
// The satellite catalogue (the last data set loaded), the OMM XML reader that
// fills one, and the satellites lock that guards the application's catalogue
// and its tracked satellite.
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "astro/SatelliteDefn.h"

// The satellites lock (recursive). It guards the application's catalogue,
// every definition in it, its group name and the tracked satellite. Hold no
// other lock while holding it.
extern std::recursive_mutex g_csSatellites;

class CSatelliteDefnList {
public:
    CSatelliteDefnList() = default;
    CSatelliteDefnList(const CSatelliteDefnList&) = delete;
    CSatelliteDefnList& operator=(const CSatelliteDefnList&) = delete;

    // Callers that share the list hold g_csSatellites around these.
    int GetCount() const { return static_cast<int>(m_aDefns.size()); }
    CSatelliteDefn* GetAt(int nIndex) const { return m_aDefns[static_cast<size_t>(nIndex)].get(); }
    void Add(std::unique_ptr<CSatelliteDefn> pDefn);
    void RemoveAll()
    {
        m_aDefns.clear();
        ++m_nGeneration;
    }
    // Counts the changes of the contents: a reader that kept a position
    // from an earlier generation looks the definition up again.
    unsigned GetGeneration() const { return m_nGeneration; }
    const std::string& GetGroup() const { return m_strGroup; }

    // Replaces the contents with copies (texts and numbers, no orbit) of a
    // private list's definitions and takes the group name; logs the hand-over.
    // An empty list changes nothing. The copies are made before the lock is
    // taken, so readers wait only for the swap.
    void Update(const CSatelliteDefnList& other, const std::string& strGroup);

    // Under the lock: copies the first definition whose NORAD_CAT_ID text is
    // exactly the decimal text of nNoradId into target and initialises it.
    bool FindNorad(int nNoradId, CSatelliteDefn& target) const;

    // Appends a definition per element set of an OMM XML text: the ndm form
    // (an "ndm" element holding "omm" elements) or the bulletin form (one
    // "omm" holding "segment" elements). Texts are filled, Initialise is not
    // called. False with a reason when the text is not XML.
    bool ParseOmm(std::string_view strXml, const std::string& strGroup, std::string* pstrError = nullptr);

private:
    std::vector<std::unique_ptr<CSatelliteDefn>> m_aDefns;
    std::string m_strGroup;
    unsigned m_nGeneration = 0;
};

// Makes mainSatellite an initialised copy of the catalogue's definition with
// that number, or an empty (invalid) definition when there is none; the whole
// change happens under g_csSatellites. The application's SetTrackedSatellite.
void SetTrackedSatellite(const CSatelliteDefnList& catalogue, CSatelliteDefn& mainSatellite, int nNoradId);
