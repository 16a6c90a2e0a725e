#pragma once
// DXCC entities by their ADIF codes, the amateur bands by name, and the
// comma-separated line splitter of these tables.
//
// The entity table is built into the program (feeds/DXCCEntityTable.cpp, made
// by tools/gen_dxcc_table.py): one CSV row per entity, deleted ones included.
// LoadDXCCEntities turns the rows of the entities still in force into display
// names ("SOUTH SUDAN(REPUBLIC OF)" -> "South Sudan (Republic Of)") once per
// process; afterwards the list never changes, so any thread may read it.
// No function here throws or allocates beyond its result.
#include <string>
#include <string_view>
#include <vector>

#include "core/MyString.h"

// The built-in table rows (generated).
extern const char* const g_aszDXCCEntityTable[];
extern const int g_nDXCCEntityTableLines;

// Builds the entity list the first time it is called (thread-safe); later
// calls do nothing.
void LoadDXCCEntities();

// The display name of an ADIF entity code; empty for a code the list lacks
// (deleted entities, unknown codes) and while the list was never loaded.
std::string GetDXCCEntityName(int nCode);

// The loaded list in table order (entities not deleted): codes and names.
// Empty until LoadDXCCEntities has run.
const std::vector<unsigned>& GetDXCCEntityCodes();
const std::vector<std::string>& GetDXCCEntityNames();

// The display name of one entity name as written in the table.
std::string MakeDXCCDisplayName(std::string_view strTableName);

// The decimal value of the leading digits after leading blanks and tabs
// (a leading "-" allowed); 0 when there are none or on overflow.
int LeadingInt(std::string_view str);

// The amateur bands from the longest wavelength to the shortest (26 names).
CStringArray BuildBandList();

// Wavelength of a band name in millimetres: "6mm" 6, "70cm" 700, "20m"
// 20000; the leading integer only ("1.25m" 1000); 0 for anything else ("+",
// "All", empty).
int GetBandLengthMM(std::string_view strBand);

// Splits fields separated by cSeparator: leading blanks and tabs stay in the
// field; a field that then begins with a double quote runs to the next
// quote; a backslash takes the next character literally (a backslash at the
// end ends the text); a separator at the end gives one more empty field; an
// empty text gives no field. A field keeps at most 65535 characters (the rest
// of an over-long field is dropped). Returns the number of fields.
int SplitFields(std::string_view strText, char cSeparator, CStringArray& aFields);

// SplitFields with ",".
inline int SplitCSV(std::string_view strLine, CStringArray& aFields)
{
    return SplitFields(strLine, ',', aFields);
}
