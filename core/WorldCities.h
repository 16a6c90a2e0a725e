#pragma once
// The table of the world's cities that the station dialog picks from, read
// from the shipped "World_Cities.csv": a header line, then one city per line
// with at least nine comma-separated fields, of which the program uses
//   0 city, 2 latitude, 3 longitude (decimal degrees, north and east
//   positive), 5 country and 8 region.
// Lines starting with "#" are comments. Each line is taken as UTF-8 when its
// bytes are valid UTF-8, else as Windows-1252; a UTF-16 file with a byte-order
// mark is read too.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/MyString.h"

// Splits one comma-separated line into fields and returns their number:
// blanks and tabs at the start of a field stay part of it; a field whose
// first other character is a double quote runs to the next double quote
// (commas included) and the comma after the closing quote is skipped; a
// backslash takes the next character literally; a line ending in a comma has
// a last, empty field. An empty line has no fields.
std::size_t SplitCSV(std::string_view strLine, std::vector<std::string>& aFields);

class CWorldCitiesTable {
public:
    static constexpr const char* kFileName = "World_Cities.csv";

    // Reads and parses the file, replacing the table. Returns false, with
    // the table unchanged and *pstrError set, when the file cannot be read.
    bool Load(const std::filesystem::path& path, std::string* pstrError = nullptr);

    // Replaces the table with the rows of the text (the first line is the
    // header). Data lines with fewer than nine fields, an empty city or a
    // position that is not a number within -90..90, -180..180 are left out
    // and counted in m_nRejected.
    void Parse(std::string_view strText);

    bool IsLoaded() const { return !m_aCities.empty(); }
    std::size_t GetCount() const { return m_aCities.size(); }

    // The indexes of the rows whose city, country or region contains the
    // filter text, case ignored, in table order; every row for an empty
    // filter.
    std::vector<std::size_t> Filter(std::string_view strFilter) const;

    // Parallel arrays, one entry per row, in file order.
    std::vector<std::string> m_aCities;
    std::vector<double> m_aLatitudes;  // degrees, north positive
    std::vector<double> m_aLongitudes; // degrees, east positive
    std::vector<std::string> m_aCountries;
    std::vector<std::string> m_aRegions;

    std::size_t m_nRejected = 0;

private:
    void ParseLines(CMyStringArray aLines);

    // Upper-cased "city\ncountry\nregion" per row, made on the first filter.
    mutable std::vector<std::string> m_aSearchText;
};
