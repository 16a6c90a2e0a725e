#pragma once
// "Satellite Data": the choice of the element set the program downloads
// (Active, Amateur from Celestrak, Amateur from AMSAT, Weather). The link of
// the data set in use is disabled; a click on another ends the dialog with
// that link's id (200 to 203).
#include "core/gui/MyDialog.h"

class COptions;

// The four data sets, in the order the dialog lists them.
struct SSatelliteDataSet {
    int nId;              // 200 Active, 201 Amateur (Celestrak), 203 Amateur (AMSAT), 202 Weather
    const char* pszTitle; // the link's first line
    const char* pszNote;  // its second line
};
extern const SSatelliteDataSet g_aSatelliteDataSets[4];

// Whether a link's data set is the current one.
bool IsCurrentSatelliteDataSet(const COptions& options, int nId);
// A result of 200 to 203 clears the four data-set flags and sets the chosen
// one; true then. Any other result changes nothing.
bool ApplySatelliteDataSetChoice(COptions& options, int nResult);
// "\nCurrent selection is 'Active'." (or 'Amateur', 'Weather'), each
// appended when its flag is set; empty when none is.
std::string CurrentSatelliteDataSetText(const COptions& options);

class CSatelliteDataSetDlg : public CMyDialog {
public:
    CSatelliteDataSetDlg(wxWindow* pParent, const COptions& options);
};
