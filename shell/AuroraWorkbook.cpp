#include "shell/AuroraWorkbook.h"

#include <xlsxwriter.h>

#include "core/MyString.h"
#include "feeds/AuroraData.h"

std::string AuroraWorkbookName(std::time_t tLocal)
{
    static const char* const apszMonth[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm tm{};
    localtime_r(&tLocal, &tm);
    char sz[64];
    std::snprintf(sz, sizeof sz, "AuroraData %04d-%s-%02d %02dh%02dm%02d.xlsx", tm.tm_year + 1900,
                  apszMonth[tm.tm_mon % 12], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return sz;
}

bool WriteAuroraWorkbook(const std::filesystem::path& path, const CAuroraCopy& aurora, std::string* pstrError)
{
    lxw_workbook* pBook = workbook_new(path.c_str());
    if (!pBook) {
        if (pstrError) *pstrError = "The workbook " + path.string() + " cannot be created";
        return false;
    }
    lxw_worksheet* pSheet = workbook_add_worksheet(pBook, nullptr);
    lxw_format* pTitle = workbook_add_format(pBook);
    lxw_format* pValue = workbook_add_format(pBook);
    lxw_format* pHeader = workbook_add_format(pBook);
    lxw_format* pLink = workbook_get_default_url_format(pBook);
    format_set_bold(pTitle);
    format_set_align(pValue, LXW_ALIGN_RIGHT);
    format_set_align(pHeader, LXW_ALIGN_RIGHT);
    format_set_bg_color(pHeader, 0xF0F0F0);
    worksheet_set_column(pSheet, 0, 0, 12, nullptr);
    worksheet_set_column(pSheet, 1, 1, 15, nullptr);
    worksheet_set_column(pSheet, 5, 365, 6, nullptr);

    worksheet_write_string(pSheet, 1, 1, "Aurora Data", pTitle);
    worksheet_write_string(pSheet, 2, 1, "Observation time", nullptr);
    worksheet_write_string(pSheet, 2, 2, RepairUtf8(aurora.strObservationTime).c_str(), nullptr);
    worksheet_write_string(pSheet, 3, 1, "Forecast time", nullptr);
    worksheet_write_string(pSheet, 3, 2, RepairUtf8(aurora.strForecastTime).c_str(), nullptr);

    struct SLink {
        lxw_row_t nRow;
        const char* pszUrl;
        const char* pszComment;
        const char* pszText;
    };
    static const SLink aLinks[] = {
        {5, "https://www.swpc.noaa.gov/products/aurora-30-minute-forecast",
         "Opens the NOAA Aurora website in your default browser", "Aurora - 30 Minute Forecast"},
        {7, "https://libxlsxwriter.github.io/index.html", "Opens the Libxlxswriter website in your default browser",
         "Libxlxswriter"},
        {9, "https://services.swpc.noaa.gov/json/ovation_aurora_latest.json",
         "Opens the latest data in JSON format, usually in your default browser", "Latest JSON file"},
    };
    for (const SLink& link : aLinks) {
        worksheet_write_url(pSheet, link.nRow, 1, link.pszUrl, pLink);
        worksheet_write_comment(pSheet, link.nRow, 1, link.pszComment);
        worksheet_merge_range(pSheet, link.nRow, 1, link.nRow, 2, link.pszText, pLink);
    }

    char sz[16];
    for (int nLon = -180; nLon <= 179; ++nLon) {
        std::snprintf(sz, sizeof sz, "%d\xC2\xB0", nLon);
        worksheet_write_string(pSheet, 1, static_cast<lxw_col_t>(nLon + 186), sz, pHeader);
    }
    for (int nLat = 90; nLat >= -90; --nLat) {
        std::snprintf(sz, sizeof sz, "%d\xC2\xB0", nLat);
        worksheet_write_string(pSheet, static_cast<lxw_row_t>(92 - nLat), 5, sz, pHeader);
    }
    for (int nIndex = 0; nIndex < CAuroraData::kLongitudes; ++nIndex) {
        // Longitude index 0 is 0 degrees; the column of longitude L is L + 186.
        const int nLon = nIndex < 180 ? nIndex : nIndex - 360;
        for (int nLat = -90; nLat <= 90; ++nLat) {
            double dValue = aurora.grid[CAuroraData::Index(nIndex, nLat)];
            if (aurora.bRowCopied && nLat == -89) dValue = 0.0;
            worksheet_write_number(pSheet, static_cast<lxw_row_t>(92 - nLat), static_cast<lxw_col_t>(nLon + 186),
                                   dValue, pValue);
        }
    }
    const lxw_error error = workbook_close(pBook);
    if (error != LXW_NO_ERROR) {
        if (pstrError) *pstrError = std::string("The workbook could not be written: ") + lxw_strerror(error);
        return false;
    }
    return true;
}
