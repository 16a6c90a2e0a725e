#pragma once
// "Sunrise, Sunset": the sunrise and sunset at the home point, in local time,
// for fifteen months from the month chosen in the calendar (see
// astro/SunriseTable.h), today's cells highlighted and scrolled into view,
// and "Text Viewer" writes the table to "SunriseSunset.txt" in the temporary
// folder and opens it. Resizable, never smaller than it opened. Changes no
// option. UI thread only.
#include "core/gui/MyDialog.h"

#include "core/gui/MyListCtrl.h"

#include <wx/calctrl.h>
class wxHyperlinkCtrl;

// The table's list: rows shaded in pairs, and today's three cells (date,
// sunrise, sunset of one month) in the selection colours.
class CSunriseSunsetList : public CFlickerFreeListCtrl {
public:
    using CFlickerFreeListCtrl::CFlickerFreeListCtrl;
    // Highlights columns nFirstColumn .. nFirstColumn + 2 of nRow; -1: none.
    void SetTodayCells(int nRow, int nFirstColumn);
    int GetTodayRow() const { return m_nTodayRow; }
    bool IsTodayCell(int nRow, int nColumn) const
    {
        return nRow == m_nTodayRow && nColumn >= m_nTodayColumn && nColumn <= m_nTodayColumn + 2;
    }

protected:
    COLORREF OnGetCellTextColor(int nRow, int nColumn) const override;
    COLORREF OnGetCellBkColor(int nRow, int nColumn) const override;

private:
    int m_nTodayRow = -1;
    int m_nTodayColumn = 0;
};

class CSunriseSunsetDlg : public CMyDialog {
public:
    enum {
        IDC_LIST = 1000,
        IDC_CALENDAR = 1009,
        IDC_TEXT_VIEWER = 1048,
    };
    static constexpr const char* kExportName = "SunriseSunset.txt";

    CSunriseSunsetDlg(wxWindow* pParent, double dHomeLatDeg, double dHomeLonDeg);

    // Rebuilds the table from the calendar's month.
    void FillTable();
    // "Text Viewer": the export; true when the file was written and opened.
    bool ExportTable();

    wxCalendarCtrl* m_pCalendar = nullptr;
    CSunriseSunsetList* m_pList = nullptr;
    wxHyperlinkCtrl* m_pLink = nullptr;

private:
    double m_dHomeLat;
    double m_dHomeLon;
};
