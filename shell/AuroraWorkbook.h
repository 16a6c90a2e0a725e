#pragma once
// The aurora forecast grid as a spreadsheet workbook (.xlsx, through
// libxlsxwriter): one worksheet with the two forecast times, three links and
// the 360 x 181 grid under longitude and latitude headers (columns 6..365
// for -180..179 degrees, rows 2..182 for 90..-90 degrees).
#include <ctime>
#include <filesystem>
#include <string>

struct CAuroraCopy;

// "AuroraData %Y-%b-%d %Hh%Mm%S.xlsx" of a local time (English month).
std::string AuroraWorkbookName(std::time_t tLocal);

// Writes the workbook; false with a reason when the library could not write
// it. Texts that are not valid UTF-8 are repaired first.
bool WriteAuroraWorkbook(const std::filesystem::path& path, const CAuroraCopy& aurora, std::string* pstrError);
