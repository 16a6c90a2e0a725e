/*
 * Writes a copy of the aurora grid to an .xlsx workbook through libxlsxwriter, whose functions are
 * looked up at run time rather than linked. Xlsx loads the library and fills a static table of
 * function pointers, which WriteAuroraWorkbook uses for every library call. AuroraWorkbookName
 * builds a time-stamped file name. The sheet holds a title, the observation and forecast times,
 * three links, and a grid with latitude labels down column 5 and longitude labels across row 1.
 */
#include "shell/AuroraWorkbook.h"

#include <xlsxwriter.h>

#include "core/MyString.h"
#include "feeds/AuroraData.h"
#include "platform/dynlib/SharedLibrary.h"

namespace {

// libxlsxwriter (and the zip and crypto libraries it needs) is loaded by the
// first workbook written, not at start.
struct SXlsx {
    // Each pointer has the exact type of the libxlsxwriter function it is bound to, so calls
    // through it are checked against the library header.
    decltype(&workbook_new) book_new = nullptr;
    decltype(&workbook_add_worksheet) book_add_worksheet = nullptr;
    decltype(&workbook_add_format) book_add_format = nullptr;
    decltype(&workbook_get_default_url_format) book_url_format = nullptr;
    decltype(&workbook_close) book_close = nullptr;
    decltype(&format_set_bold) format_bold = nullptr;
    decltype(&format_set_align) format_align = nullptr;
    decltype(&format_set_bg_color) format_bg_color = nullptr;
    decltype(&worksheet_set_column) sheet_set_column = nullptr;
    decltype(&worksheet_write_string) sheet_write_string = nullptr;
    decltype(&worksheet_write_number) sheet_write_number = nullptr;
    decltype(&worksheet_write_url) sheet_write_url = nullptr;
    decltype(&worksheet_write_comment) sheet_write_comment = nullptr;
    decltype(&worksheet_merge_range) sheet_merge_range = nullptr;
    decltype(&lxw_strerror) error_text = nullptr;
};

// Null, with the reason, when the library cannot be loaded.
const SXlsx* Xlsx(std::string* pstrError)
{
    // The pointer table and the library handle are statics, so they are shared by every call. A
    // failed Load returns null with the reason and no table.
    static SXlsx xlsx;
    static dynlib::CLibraryOnce library(TV_XLSXWRITER_SONAME);
    using dynlib::Symbol;
    std::string strError;
    if (!library.Load(
            {Symbol("workbook_new", xlsx.book_new), Symbol("workbook_add_worksheet", xlsx.book_add_worksheet),
             Symbol("workbook_add_format", xlsx.book_add_format),
             Symbol("workbook_get_default_url_format", xlsx.book_url_format), Symbol("workbook_close", xlsx.book_close),
             Symbol("format_set_bold", xlsx.format_bold), Symbol("format_set_align", xlsx.format_align),
             Symbol("format_set_bg_color", xlsx.format_bg_color), Symbol("worksheet_set_column", xlsx.sheet_set_column),
             Symbol("worksheet_write_string", xlsx.sheet_write_string),
             Symbol("worksheet_write_number", xlsx.sheet_write_number),
             Symbol("worksheet_write_url", xlsx.sheet_write_url),
             Symbol("worksheet_write_comment", xlsx.sheet_write_comment),
             Symbol("worksheet_merge_range", xlsx.sheet_merge_range), Symbol("lxw_strerror", xlsx.error_text)},
            &strError)) {
        // The loader's reason is prefixed so that the message explains what could not be done.
        if (pstrError) *pstrError = "The workbook cannot be written: " + strError;
        return nullptr;
    }
    return &xlsx;
}

} // namespace

std::string AuroraWorkbookName(std::time_t tLocal)
{
    static const char* const apszMonth[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The taking of tm_mon modulo 12 in the name below keeps the month index inside the
    // twelve-entry table.
    std::tm tm{};
    localtime_r(&tLocal, &tm);
    char sz[64];
    // The name is the year (four digits), a three-letter month, the day, then hours "h", minutes
    // "m" and seconds, all from local time.
    std::snprintf(sz, sizeof sz, "AuroraData %04d-%s-%02d %02dh%02dm%02d.xlsx", tm.tm_year + 1900,
                  apszMonth[tm.tm_mon % 12], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return sz;
}

bool WriteAuroraWorkbook(const std::filesystem::path& path, const CAuroraCopy& aurora, std::string* pstrError)
{
    const SXlsx* pXlsx = Xlsx(pstrError);
    if (!pXlsx) return false;
    const SXlsx& xlsx = *pXlsx;
    // Failing to create the workbook here leaves nothing to close.
    lxw_workbook* pBook = xlsx.book_new(path.c_str());
    if (!pBook) {
        if (pstrError) *pstrError = "The workbook " + path.string() + " cannot be created";
        return false;
    }
    lxw_worksheet* pSheet = xlsx.book_add_worksheet(pBook, nullptr);
    lxw_format* pTitle = xlsx.book_add_format(pBook);
    lxw_format* pValue = xlsx.book_add_format(pBook);
    lxw_format* pHeader = xlsx.book_add_format(pBook);
    lxw_format* pLink = xlsx.book_url_format(pBook);
    xlsx.format_bold(pTitle);
    xlsx.format_align(pValue, LXW_ALIGN_RIGHT);
    xlsx.format_align(pHeader, LXW_ALIGN_RIGHT);
    xlsx.format_bg_color(pHeader, 0xF0F0F0);
    // Rows and columns are zero-based: column 0 is 12 wide, column 1 is 15, and columns 5..365
    // (the latitude labels and the grid) are 6 each.
    xlsx.sheet_set_column(pSheet, 0, 0, 12, nullptr);
    xlsx.sheet_set_column(pSheet, 1, 1, 15, nullptr);
    xlsx.sheet_set_column(pSheet, 5, 365, 6, nullptr);

    xlsx.sheet_write_string(pSheet, 1, 1, "Aurora Data", pTitle);
    xlsx.sheet_write_string(pSheet, 2, 1, "Observation time", nullptr);
    // The times are repaired as UTF-8 before they reach the library, which takes strings as UTF-8.
    xlsx.sheet_write_string(pSheet, 2, 2, RepairUtf8(aurora.strObservationTime).c_str(), nullptr);
    xlsx.sheet_write_string(pSheet, 3, 1, "Forecast time", nullptr);
    xlsx.sheet_write_string(pSheet, 3, 2, RepairUtf8(aurora.strForecastTime).c_str(), nullptr);

    struct SLink {
        lxw_row_t nRow;
        const char* pszUrl;
        const char* pszComment;
        const char* pszText;
    };
    // The links go in rows 5, 7 and 9. Each URL cell gets a comment, then columns 1..2 of that row
    // are merged, with the display text in link format.
    static const SLink aLinks[] = {
        {5, "https://www.swpc.noaa.gov/products/aurora-30-minute-forecast",
         "Opens the NOAA Aurora website in your default browser", "Aurora - 30 Minute Forecast"},
        {7, "https://libxlsxwriter.github.io/index.html", "Opens the Libxlxswriter website in your default browser",
         "Libxlxswriter"},
        {9, "https://services.swpc.noaa.gov/json/ovation_aurora_latest.json",
         "Opens the latest data in JSON format, usually in your default browser", "Latest JSON file"},
    };
    for (const SLink& link : aLinks) {
        xlsx.sheet_write_url(pSheet, link.nRow, 1, link.pszUrl, pLink);
        xlsx.sheet_write_comment(pSheet, link.nRow, 1, link.pszComment);
        xlsx.sheet_merge_range(pSheet, link.nRow, 1, link.nRow, 2, link.pszText, pLink);
    }

    char sz[16];
    // Longitude L goes in column L + 186, so -180 lands in 6 and 179 in 365, all in row 1.
    for (int nLon = -180; nLon <= 179; ++nLon) {
        // The longest label, "-180" plus the two suffix bytes and the terminator, fits in the 16
        // bytes.
        std::snprintf(sz, sizeof sz, "%d\xC2\xB0", nLon);
        xlsx.sheet_write_string(pSheet, 1, static_cast<lxw_col_t>(nLon + 186), sz, pHeader);
    }
    // Latitude B goes in row 92 - B, so 90 lands in row 2 and -90 in row 182, all in column 5.
    for (int nLat = 90; nLat >= -90; --nLat) {
        std::snprintf(sz, sizeof sz, "%d\xC2\xB0", nLat);
        xlsx.sheet_write_string(pSheet, static_cast<lxw_row_t>(92 - nLat), 5, sz, pHeader);
    }
    for (int nIndex = 0; nIndex < CAuroraData::kLongitudes; ++nIndex) {
        // Longitude index 0 is 0 degrees; the column of longitude L is L + 186.
        const int nLon = nIndex < 180 ? nIndex : nIndex - 360;
        for (int nLat = -90; nLat <= 90; ++nLat) {
            double dValue = aurora.grid[CAuroraData::Index(nIndex, nLat)];
            // When bRowCopied is set, latitude -89 is written as zero instead of the grid value.
            if (aurora.bRowCopied && nLat == -89) dValue = 0.0;
            xlsx.sheet_write_number(pSheet, static_cast<lxw_row_t>(92 - nLat), static_cast<lxw_col_t>(nLon + 186),
                                    dValue, pValue);
        }
    }
    // Closing the workbook is what writes the file, so most write errors surface here. Their text
    // comes from lxw_strerror.
    const lxw_error error = xlsx.book_close(pBook);
    if (error != LXW_NO_ERROR) {
        if (pstrError) *pstrError = std::string("The workbook could not be written: ") + xlsx.error_text(error);
        return false;
    }
    return true;
}
