#pragma once
// The time dialogs of the view: "Local Timezone" (the program's local times
// in the computer's zone or in another one, with the chosen zone's rules and
// its local time) and "Time Offset" (the map shown at another date and time
// of day; closing returns it to real time). UI thread only.
#include "core/gui/MyDialog.h"
#include <wx/calctrl.h>
#include <wx/timer.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/MyString.h"
#include "core/OptionsTimeZone.h"
#include "core/TimeZoneList.h"

class CMyComboBox;
class CMySettingsStore;
class IMessageTarget;

class wxRadioButton;
class wxSlider;
class wxStaticText;

class CTimezoneDlg : public CMyDialog {
public:
    enum {
        IDC_USE_PC = 1030,
        IDC_PC_NAME = 1025,
        IDC_USE_OTHER = 1031,
        IDC_ZONES = 1009,
        IDC_STANDARD_NAME = 1024,
        IDC_STANDARD_DATE = 1027,
        IDC_STANDARD_BIAS = 1029,
        IDC_DAYLIGHT_NAME = 1021,
        IDC_DAYLIGHT_DATE = 1026,
        IDC_DAYLIGHT_BIAS = 1022,
        IDC_LOCAL_BIAS = 1023,
        IDC_LOCAL_NOW = 1028,
    };

    // bOther and strName from the options (m_timezone.bEnable, strName);
    // pZones: the zones to offer (the program's list by default).
    CTimezoneDlg(wxWindow* pParent, bool bOther, const std::string& strName,
                 const std::vector<SRegistryZone>* pZones = nullptr);

    // A new entry chosen in the list: its rules shown.
    void OnSelectionChanged();
    // The local time of the chosen zone, refreshed while the dialog is open.
    void RefreshLocalTime();
    void OnRadio();
    void OnOK();

    bool m_bOther;
    int m_nUse;
    std::string m_strName;
    TIME_ZONE_INFORMATION m_tziChosen;
    TIME_ZONE_INFORMATION m_tziPC;
    std::vector<TIME_ZONE_INFORMATION> m_atzi;
    CStringArray m_astrDisplay;

    wxRadioButton* m_pUsePC = nullptr;
    wxRadioButton* m_pUseOther = nullptr;
    wxStaticText* m_pPCName = nullptr;
    CMyComboBox* m_pZones = nullptr;
    wxStaticText* m_pStandardName = nullptr;
    wxStaticText* m_pStandardDate = nullptr;
    wxStaticText* m_pStandardBias = nullptr;
    wxStaticText* m_pDaylightName = nullptr;
    wxStaticText* m_pDaylightDate = nullptr;
    wxStaticText* m_pDaylightBias = nullptr;
    wxStaticText* m_pLocalBias = nullptr;
    wxStaticText* m_pLocalNow = nullptr;

private:
    wxTimer m_timer;
};

class CTimeOffset : public CMyDialog {
public:
    enum {
        IDC_CALENDAR = 1009,
        IDC_TIME_OF_DAY = 1010,
        IDC_TIME_TEXT = 1008,
        IDC_MINUS_15M = 1011,
        IDC_MINUS_1M = 1012,
        IDC_MINUS_10S = 1016,
        IDC_MINUS_1S = 1019,
        IDC_PLUS_1S = 1020,
        IDC_PLUS_10S = 1017,
        IDC_PLUS_1M = 1013,
        IDC_PLUS_15M = 1014,
        IDC_CURRENT_TIME = 1015,
    };
    static constexpr const char* kStoreName = "TimeOffset_Time";

    // The messages go to pView; pStore defaults to the program's store.
    CTimeOffset(wxWindow* pParent, IMessageTarget* pView, CMySettingsStore* pStore = nullptr);

    // The chosen moment: the calendar's date at the trackbar's time of day,
    // local time; shown, posted to the view ("TerravaneApp::nMsgTimeOffset")
    // and stored.
    void Update();
    // A step button: the time of day moves by nSeconds, held within the day.
    void Step(int nSeconds);
    // "Current Time": the present moment's date and time of day.
    void ShowCurrentTime();
    // Hides the dialog (kept for the next use) and returns the map to real time.
    void CloseOffset();

    // The chosen moment in seconds since 1970.
    std::int64_t GetChosenTime() const;

    wxCalendarCtrl* m_pCalendar = nullptr;
    wxSlider* m_pTimeOfDay = nullptr;
    wxStaticText* m_pTimeText = nullptr;

private:
    IMessageTarget* m_pView;
    CMySettingsStore& m_store;
};
