#pragma once
// The call-sign prefix database "country.xml": one <Country> per DXCC entity
// under the first top-level <CountryList>, its values as element texts
// (<Active>, <Latitude>, <Longitude>, <ArrlPrefix>, <CountryName> and the
// prefix periods <CountryPrefixList>/<CountryPrefix> with <PrefixList>,
// <StartDate>, <EndDate>). The prefix layer labels every active country at its
// position with its ARRL prefix.
//
// Headless: the map window owns one database, calls LoadCountryData() before
// drawing the layer and Invalidate() when a new file has been downloaded or
// its drawing resources are re-created.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

class CCountryDatabase {
public:
    static constexpr const char* kFileName = "country.xml";

    // Reads the database once: the data folder's copy when there is one (a
    // downloaded update), else the program folder's. Does nothing while the
    // loaded flag is set. A file that cannot be read leaves the arrays as they
    // were; a file that does not parse leaves them empty. Either way the
    // loaded flag stays set, so the file is not retried until Invalidate().
    void LoadCountryData();
    // The same for an explicit file.
    void LoadCountryData(const std::filesystem::path& path);

    // Clears the loaded flag: the next LoadCountryData() reads the file again.
    void Invalidate() { m_bLoaded = false; }
    // Loaded, and no file replaced since (see NotifyFileReplaced).
    bool IsLoaded() const;

    // A new "country.xml" has been written (a download): every database of the
    // process reads its file again at its next LoadCountryData(). Any thread.
    static void NotifyFileReplaced();

    // Replaces the arrays with the active countries of the XML text. Returns
    // false, with the arrays empty and a reason in *pstrError, when the text
    // is not well-formed XML.
    bool ParseXml(std::string_view strXml, std::string* pstrError = nullptr);

    std::size_t GetCount() const { return m_aLabels.size(); }
    // Index of the first country labelled strLabel, or -1.
    int FindLabel(std::string_view strLabel) const;

    // Parallel arrays of the active countries, in file order.
    std::vector<double> m_aLatitudes;        // degrees, north positive
    std::vector<double> m_aLongitudes;       // degrees, east positive
    std::vector<std::string> m_aLabels;      // the ARRL prefix after the override table
    std::vector<std::string> m_aPrefixLists; // the current period's prefixes
    std::vector<std::string> m_aNames;       // the country names

    // Active countries left out of the last parse because their position is
    // not a number or lies outside -90..90, -180..180.
    std::size_t m_nSkipped = 0;

private:
    void Clear();

    bool m_bLoaded = false;
    unsigned m_nGeneration = 0; // of NotifyFileReplaced when last loaded
};
