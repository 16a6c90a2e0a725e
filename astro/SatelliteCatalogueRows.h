#pragma once
// The row index of the satellite dialogs: one row per catalogue entry (its
// OBJECT_NAME, its NORAD_CAT_ID text and number, its position), rebuilt from
// the catalogue only when the catalogue's count changed, sorted by name or
// number, and filtered by a text that must occur in the upper-cased name or
// in the number. The dialogs show rows from here and never index the
// catalogue with a position that a smaller catalogue, swapped in while they
// are open, no longer holds.
//
// UI thread; the catalogue is read under g_csSatellites.
#include <cstdint>
#include <string>
#include <vector>

class CSatelliteDefnList;

struct CSatelliteRow {
    std::string strName;      // OBJECT_NAME
    std::string strNameUpper; // for the filter
    std::string strNorad;     // NORAD_CAT_ID as the catalogue gives it
    std::uint32_t nNorad = 0; // the same read as a decimal number (leading digits)
    int nPosition = 0;        // position in the catalogue when the index was built
};

class CSatelliteCatalogueRows {
public:
    // Rebuilds the rows in catalogue order when the catalogue's count
    // differs from the row count (an empty catalogue gives no rows); true
    // when it did. Takes g_csSatellites.
    bool Refresh(const CSatelliteDefnList& catalogue);
    // Sorts: column 0 by name (byte by byte, case matters) then number,
    // column 1 by number; any other column keeps the order. Descending
    // reverses the comparison. Stable.
    void Sort(int nColumn, bool bAscending);
    // The rows, in sorted order, whose upper-cased name or number text holds
    // the filter (trimmed and upper-cased; an empty filter keeps all).
    std::vector<int> Filter(const std::string& strFilter) const;

    int GetCount() const { return static_cast<int>(m_aRows.size()); }
    const CSatelliteRow& Get(int i) const { return m_aRows[static_cast<size_t>(i)]; }

private:
    std::vector<CSatelliteRow> m_aRows;
};

// "Select Satellite (Amateur, 150 available)": the dialog's caption with the
// catalogue's group name and count (read under g_csSatellites); without a
// group (nothing loaded yet) "Select Satellite (0 available)".
std::string SatelliteDialogCaption(const std::string& strCaption, const CSatelliteDefnList& catalogue);

// The catalogue's number of the entry at nPosition when that entry still
// carries strNorad (under g_csSatellites); else the number read from
// strNorad itself. A position past a catalogue that has since shrunk is
// never read.
std::uint32_t SatelliteNumberAt(const CSatelliteDefnList& catalogue, int nPosition, const std::string& strNorad);

// Leading decimal digits of a text as a number (0 without digits).
std::uint32_t ParseNoradNumber(const std::string& strText);
