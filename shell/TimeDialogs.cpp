/*
 * Two dialogs for the view's time settings. The timezone dialog lists the zones sorted, preselects
 * the zone named by the caller and shows the chosen zone's rules. A 100 ms timer keeps its local
 * time current, and OK records which radio button is selected; m_strName and m_tziChosen hold the
 * selection for the caller. The offset dialog combines a calendar, a seconds-of-day slider and
 * step buttons. Every change goes through Update, which shows the time, posts the chosen moment to
 * the view and stores it. Closing, Cancel and Escape only hide the offset dialog and post zero,
 * which returns the map to real time.
 */
#include "shell/TimeDialogs.h"

#include <wx/button.h>
#include <wx/calctrl.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "core/MessageTarget.h"
#include "core/RegisteredMessages.h"
#include "core/SettingsStore.h"
#include "core/gui/MyControls.h"
#include "shell/TerravaneApp.h"

namespace {

wxFont MonospaceFont(int nPoints)
{
    // Uses the application's monospace font when running under CTerravaneApp. Under any other
    // application object it falls back to a teletype-family font.
    return dynamic_cast<CTerravaneApp*>(wxTheApp) ? CTerravaneApp::CreateMonospaceFont(nPoints)
                                                  : wxFont(wxFontInfo(nPoints).Family(wxFONTFAMILY_TELETYPE));
}

std::int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace

// ---------------------------------------------------------------- Local Timezone

CTimezoneDlg::CTimezoneDlg(wxWindow* pParent, bool bOther, const std::string& strName,
                           const std::vector<SRegistryZone>* pZones)
    : CMyDialog(pParent, wxID_ANY, "Local Timezone"), m_bOther(bOther), m_nUse(bOther ? 1 : 0), m_strName(strName)
{
    const wxFont mono = MonospaceFont(10);
    auto* pTop = new wxBoxSizer(wxVERTICAL);
    m_pUsePC = new wxRadioButton(this, IDC_USE_PC, "Use PC Timezone:", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    pTop->Add(m_pUsePC, 0, wxLEFT | wxRIGHT | wxTOP, 10);
    m_pPCName = new wxStaticText(this, IDC_PC_NAME, "");
    m_pPCName->SetFont(mono);
    pTop->Add(m_pPCName, 0, wxLEFT | wxRIGHT | wxTOP, 10);
    m_pUseOther = new wxRadioButton(this, IDC_USE_OTHER, "Use other timezone:");
    pTop->Add(m_pUseOther, 0, wxLEFT | wxRIGHT | wxTOP, 10);
    m_pZones = new CMyComboBox(this, IDC_ZONES);
    m_pZones->SetFont(mono);
    pTop->Add(m_pZones, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);

    auto* pGrid = new wxFlexGridSizer(2, 4, 10);
    // Adds a label and an empty monospace value to the two-column grid, and returns the value
    // control for later filling.
    auto row = [&](int nId, const char* pszLabel) {
        pGrid->Add(new wxStaticText(this, wxID_ANY, pszLabel));
        auto* p = new wxStaticText(this, nId, "");
        p->SetFont(mono);
        pGrid->Add(p);
        return p;
    };
    m_pStandardName = row(IDC_STANDARD_NAME, "Standard name:");
    m_pStandardDate = row(IDC_STANDARD_DATE, "Standard date:");
    m_pStandardBias = row(IDC_STANDARD_BIAS, "Standard bias");
    m_pDaylightName = row(IDC_DAYLIGHT_NAME, "Daylight name:");
    m_pDaylightDate = row(IDC_DAYLIGHT_DATE, "Daylight date:");
    m_pDaylightBias = row(IDC_DAYLIGHT_BIAS, "Daylight bias:");
    m_pLocalBias = row(IDC_LOCAL_BIAS, "Localtime bias:");
    m_pLocalNow = row(IDC_LOCAL_NOW, "Localtime now:");
    pTop->Add(pGrid, 0, wxALL, 10);
    auto* pOK = new wxButton(this, wxID_OK, "OK");
    pOK->SetDefault();
    pTop->Add(pOK, 0, wxALIGN_RIGHT | wxALL, 10);

    {
        // The busy cursor shows while the zones are read, which can be slow.
        wxBusyCursor wait;
        GetComputerTimeZone(&m_tziPC);
        GetTimeZoneList(pZones ? *pZones : GetRegistryZones(), m_atzi, m_astrDisplay);
        // The display strings are sorted together with the zones, so index i names the same zone
        // in both arrays.
        SortTimeZones(m_atzi, {&m_astrDisplay}, 0);
        for (size_t i = 0; i < m_astrDisplay.size(); ++i) {
            // The item data is the index into the sorted arrays, which OnSelectionChanged reads
            // back.
            m_pZones->AddString(m_astrDisplay[i], static_cast<int>(i));
            // The computer's zone is named by the first entry whose standard name matches its own.
            if (m_pPCName->GetLabel().empty() &&
                TimeZoneNameText(m_atzi[i].StandardName) == TimeZoneNameText(m_tziPC.StandardName))
                m_pPCName->SetLabel(wxString::FromUTF8(m_astrDisplay[i]));
        }
        // The first entry is the fallback. An entry whose display text equals strName replaces it.
        if (!m_astrDisplay.empty()) m_pZones->SetSelection(0);
        for (size_t i = 0; i < m_astrDisplay.size(); ++i)
            if (m_astrDisplay[i] == m_strName) {
                m_pZones->SetSelection(static_cast<int>(i));
                break;
            }
    }
    (m_nUse == 1 ? m_pUseOther : m_pUsePC)->SetValue(true);
    // Fills the rule labels and sets m_strName and m_tziChosen from the selection before the
    // dialog is fitted, so the fit covers the filled labels. If strName matched nothing, m_strName
    // becomes the first entry's text.
    OnSelectionChanged();
    SetSizerAndFit(pTop);

    m_pZones->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { OnSelectionChanged(); });
    m_pUsePC->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnRadio(); });
    m_pUseOther->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnRadio(); });
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
    m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { RefreshLocalTime(); });
    m_timer.Start(100);
}

void CTimezoneDlg::OnSelectionChanged()
{
    const int nData = m_pZones->GetSelectedItemData(-1);
    // With no selection (-1) or data outside the arrays, the previous choice and labels stay as
    // they were.
    if (nData < 0 || static_cast<size_t>(nData) >= m_atzi.size()) return;
    m_strName = m_astrDisplay[static_cast<size_t>(nData)];
    m_tziChosen = m_atzi[static_cast<size_t>(nData)];
    auto set = [](wxStaticText* p, const std::string& str) { p->SetLabel(wxString::FromUTF8(str)); };
    set(m_pStandardName, TimeZoneNameText(m_tziChosen.StandardName));
    set(m_pStandardDate, TransitionRuleText(m_tziChosen.StandardDate));
    set(m_pStandardBias, BiasText(m_tziChosen.StandardBias));
    set(m_pDaylightName, TimeZoneNameText(m_tziChosen.DaylightName));
    set(m_pDaylightDate, TransitionRuleText(m_tziChosen.DaylightDate));
    set(m_pDaylightBias, BiasText(m_tziChosen.DaylightBias));
    set(m_pLocalBias, BiasText(m_tziChosen.Bias));
    RefreshLocalTime();
    // The labels' widths may have changed, so the sizer is laid out again.
    Layout();
}

void CTimezoneDlg::RefreshLocalTime()
{
    m_pLocalNow->SetLabel(wxString::FromUTF8(LocalTimeNowText(m_tziChosen, NowMs())));
}

void CTimezoneDlg::OnRadio()
{
    m_nUse = m_pUseOther->GetValue() ? 1 : 0;
    m_bOther = m_nUse == 1;
}

void CTimezoneDlg::OnOK()
{
    // The radio buttons are read again here, so m_bOther and m_nUse match what is on screen when
    // OK is pressed.
    OnRadio();
    // The timer is stopped so that no local-time refresh runs after the dialog is done.
    m_timer.Stop();
    // A modal dialog ends. A modeless one only records the return code and stays open.
    if (IsModal())
        EndModal(wxID_OK);
    else
        SetReturnCode(wxID_OK);
}

// ---------------------------------------------------------------- Time Offset

CTimeOffset::CTimeOffset(wxWindow* pParent, IMessageTarget* pView, CMySettingsStore* pStore)
    : CMyDialog(pParent, wxID_ANY, "Time Offset"), m_pView(pView), m_store(pStore ? *pStore : CMySettingsStore::Get())
{
    auto* pTop = new wxBoxSizer(wxHORIZONTAL);
    m_pCalendar = new wxCalendarCtrl(this, IDC_CALENDAR, wxDefaultDateTime, wxDefaultPosition, wxDefaultSize,
                                     wxCAL_MONDAY_FIRST | wxCAL_SHOW_SURROUNDING_WEEKS);
    pTop->Add(m_pCalendar, 0, wxALL, 10);
    auto* pRight = new wxBoxSizer(wxVERTICAL);
    // The slider's value is the second of the day, 0–86399. A tick every 1800 s marks each half
    // hour.
    m_pTimeOfDay = new wxSlider(this, IDC_TIME_OF_DAY, 0, 0, 86399, wxDefaultPosition, wxSize(420, -1),
                                wxSL_HORIZONTAL | wxSL_AUTOTICKS | wxSL_BOTH);
    m_pTimeOfDay->SetTickFreq(1800);
    pRight->Add(m_pTimeOfDay, 0, wxEXPAND | wxBOTTOM, 8);
    m_pTimeText = new wxStaticText(this, IDC_TIME_TEXT, "00:00:00", wxDefaultPosition, wxDefaultSize,
                                   wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    m_pTimeText->SetFont(wxFont(wxFontInfo(14).FaceName("Courier New").Family(wxFONTFAMILY_TELETYPE)));
    pRight->Add(m_pTimeText, 0, wxEXPAND | wxBOTTOM, 8);
    auto* pSteps = new wxBoxSizer(wxHORIZONTAL);
    // Each step is in seconds: 900 = 15 minutes, 60 = 1 minute.
    const struct {
        int nId;
        const char* pszText;
        int nStep;
    } aSteps[] = {{IDC_MINUS_15M, "-15m", -900}, {IDC_MINUS_1M, "-1m", -60}, {IDC_MINUS_10S, "-10s", -10},
                  {IDC_MINUS_1S, "-1s", -1},     {IDC_PLUS_1S, "+1s", 1},    {IDC_PLUS_10S, "+10s", 10},
                  {IDC_PLUS_1M, "+1m", 60},      {IDC_PLUS_15M, "+15m", 900}};
    for (const auto& s : aSteps) {
        auto* p = new wxButton(this, s.nId, s.pszText, wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
        pSteps->Add(p, 0, wxRIGHT, 2);
        // The step is copied into the lambda so that each button keeps its own value.
        const int nStep = s.nStep;
        p->Bind(wxEVT_BUTTON, [this, nStep](wxCommandEvent&) { Step(nStep); });
    }
    pRight->Add(pSteps, 0, wxALIGN_CENTRE_HORIZONTAL | wxBOTTOM, 8);
    auto* pCurrent = new wxButton(this, IDC_CURRENT_TIME, "Current Time");
    pRight->Add(pCurrent, 0, wxALIGN_CENTRE_HORIZONTAL);
    pTop->Add(pRight, 1, wxEXPAND | wxALL, 10);
    SetSizerAndFit(pTop);

    // The stored moment's time of day on today's date.
    std::time_t t = std::time(nullptr);
    std::vector<std::uint8_t> data;
    // The stored moment is 8 bytes, least significant first. Reading from byte 7 down, {0x10,
    // 0x27, 0, …} gives 0x2710 = 10000. Zero or any other size keeps the current time.
    if (m_store.Read(kStoreName, data) && data.size() == 8) {
        std::int64_t nStored = 0;
        for (int i = 7; i >= 0; --i)
            nStored = (nStored << 8) | data[static_cast<size_t>(i)];
        if (nStored != 0) t = static_cast<std::time_t>(nStored);
    }
    std::tm tmLocal{};
    localtime_r(&t, &tmLocal);
    // Only the time of day is taken from the stored moment. The calendar keeps its default date.
    m_pTimeOfDay->SetValue(tmLocal.tm_hour * 3600 + tmLocal.tm_min * 60 + tmLocal.tm_sec);

    m_pCalendar->Bind(wxEVT_CALENDAR_SEL_CHANGED, [this](wxCalendarEvent&) { Update(); });
    m_pTimeOfDay->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) { Update(); });
    pCurrent->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ShowCurrentTime(); });
    // Closing the window, Cancel and Escape all hide the dialog instead of destroying it.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { CloseOffset(); });
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { CloseOffset(); }, wxID_CANCEL);
    // Escape is handled here. Other keys are skipped so the controls still receive them.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
        if (e.GetKeyCode() == WXK_ESCAPE)
            CloseOffset();
        else
            e.Skip();
    });
    // The opening moment is posted at once, so showing the dialog switches the map to the chosen
    // time.
    Update();
}

std::int64_t CTimeOffset::GetChosenTime() const
{
    // The second of the day is split into hours, minutes and seconds: 45296 gives 12:34:56.
    const int p = m_pTimeOfDay->GetValue();
    const wxDateTime date = m_pCalendar->GetDate();
    std::tm tmLocal{};
    tmLocal.tm_year = date.GetYear() - 1900;
    // wxDateTime months count January as 0, as tm_mon does.
    tmLocal.tm_mon = static_cast<int>(date.GetMonth());
    tmLocal.tm_mday = date.GetDay();
    tmLocal.tm_hour = p / 3600;
    tmLocal.tm_min = p / 60 % 60;
    tmLocal.tm_sec = p % 60;
    tmLocal.tm_isdst = -1; // the C library decides
    // mktime reads the fields as local time, with daylight saving resolved through tm_isdst = -1.
    return static_cast<std::int64_t>(std::mktime(&tmLocal));
}

void CTimeOffset::Update()
{
    const int p = m_pTimeOfDay->GetValue();
    char sz[16];
    // Uses the same split as GetChosenTime, so the text always matches the moment that is posted.
    std::snprintf(sz, sizeof sz, "%02d:%02d:%02d", p / 3600, p / 60 % 60, p % 60);
    m_pTimeText->SetLabel(sz);
    const std::int64_t t = GetChosenTime();
    if (m_pView) m_pView->PostMessage(CPostedMessage{tvmsg::TerravaneApp::nMsgTimeOffset, 0, t, {}, {}, {}});
    std::uint8_t data[8];
    // Byte i holds bits 8i to 8i+7 (least significant first), which is the order the constructor
    // reads back. The store is written on every change.
    for (int i = 0; i < 8; ++i)
        data[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(t) >> (8 * i));
    m_store.Write(kStoreName, data, sizeof data);
}

void CTimeOffset::Step(int nSeconds)
{
    // The time of day is held within the day and the date never rolls: 86000 + 900 gives 86399.
    m_pTimeOfDay->SetValue(std::clamp(m_pTimeOfDay->GetValue() + nSeconds, 0, 86399));
    Update();
}

void CTimeOffset::ShowCurrentTime()
{
    const std::time_t t = std::time(nullptr);
    std::tm tmLocal{};
    localtime_r(&t, &tmLocal);
    m_pTimeOfDay->SetValue(tmLocal.tm_hour * 3600 + tmLocal.tm_min * 60 + tmLocal.tm_sec);
    // The calendar moves to today as well, so the moment posted is the present one.
    m_pCalendar->SetDate(wxDateTime(t));
    Update();
}

void CTimeOffset::CloseOffset()
{
    Hide();
    // The offset message with zero returns the map to the clock's time.
    if (m_pView) m_pView->PostMessage(CPostedMessage{tvmsg::TerravaneApp::nMsgTimeOffset, 0, 0, {}, {}, {}});
}
