/*
 * Wires the main frame's space-weather, aurora, satellite-data and prefix-database commands, and
 * handles the messages that bring downloaded space-weather lines back to the frame. Each
 * geomagnetic handler takes its lines from the message payload, or from the copy kept in the
 * options when the message carries none. It lets CSpaceWeather parse them, stores changed lines
 * back in the options and asks the map to recalculate or redraw. AttachSpaceWeatherCommands runs
 * per frame: it restores the last values, publishes the frame's weather objects for drawing,
 * clears them when the frame is destroyed, and registers the handlers and commands with their
 * enable, check and why-disabled rules.
 */
#include <unistd.h>

#include <pwd.h>
#include <wx/msgdlg.h>
#include <wx/richmsgdlg.h>
#include <wx/utils.h>

#include <ctime>
#include <filesystem>
#include <wx/utils.h>

#include "core/AppFolders.h"
#include "core/AppLog.h"
#include "core/Base64.h"
#include "core/DownloadFailures.h"
#include "core/MyString.h"
#include "core/RegisteredMessages.h"
#include "core/SettingsStore.h"
#include "core/ShellOpen.h"
#include "core/gui/ShellExecute.h"
#include "feeds/BackgroundDownloads.h"
#include "mapwnd/CountryDatabase.h"
#include "mapwnd/WeatherLayers.h"
#include "shell/AreaCommands.h"
#include "shell/AuroraWorkbook.h"
#include "shell/MainFrame.h"
#include "shell/SpaceWeatherFrame.h"
#include "shell/TerravaneApp.h"
#include "shell/TerravaneView.h"
#include "shell/ViewCommands.h"
#include "shell/ViewCommandsGui.h"

namespace {

// Every handler reads and writes the application's options object through this.
COptions& Options()
{
    return wxGetApp().m_options;
}

// The lines a message carries, or those kept in the options. The handlers
// parse and keep only what CSpaceWeather::Kept... takes of them.
CStringArray LinesOf(CPostedMessage& msg, const CStringArray& aKept)
{
    // A message posted without a line payload, as SetSource posts it, falls back to the kept
    // lines; a payload is moved out of the message.
    if (auto* p = std::any_cast<CStringArray>(&msg.payload)) return std::move(*p);
    return aKept;
}

void Recalc(CMainFrame& frame)
{
    // Recalc asks for the map to be rebuilt while Redraw only repaints; both do nothing while the
    // frame has no view.
    if (CTerravaneView* pView = frame.GetView()) pView->GetMap()->RequestRecalc();
}

void Redraw(CMainFrame& frame)
{
    if (CTerravaneView* pView = frame.GetView()) pView->GetMap()->RequestRedraw();
}

// Once a solar day is stored, space weather is asked for every 10 minutes.
void SlowDailyTimer(CMainFrame& frame)
{
    // The flag makes the timer restart happen only on the first call that finds a stored day.
    if (!frame.m_bDailyTimerSlow && frame.m_spaceWeather.m_dsd.nDays > 0) {
        frame.m_bDailyTimerSlow = true;
        frame.RestartTimer(CMainFrame::TIMER_SPACE_WEATHER, 600000);
    }
}

void QueueSpaceWeather(CMainFrame& frame)
{
    // All four space-weather downloads are requested together, one after another, without waiting
    // for any.
    frame.m_threadMain.RequestDGD();
    frame.m_threadMain.RequestDST();
    frame.m_threadMain.RequestDSD();
    frame.m_threadMain.RequestWWV();
}

void SetSource(CMainFrame& frame, int nSource)
{
    Options().m_space.nGeomag0 = nSource;
    Options().SetModified();
    CPostedMessage msg;
    // No download is started: the empty message makes the handler parse the kept lines again for
    // the new source, the WWV lines for WWV and the DGD lines for every other station.
    msg.nMsg = nSource == GEOMAG_WWV ? tvmsg::CMainFrame::nMsgWWV : tvmsg::CMainFrame::nMsgDGD;
    frame.PostMessage(std::move(msg));
}

void OpenLink(CMainFrame& frame, const char* pszUrl, bool bErrorBox)
{
    // Menu links show an error box on failure; with bErrorBox false a failure is only logged.
    if (bErrorBox) {
        ShellExecuteWithErrorBox(&frame, pszUrl, "Open File", "open");
        return;
    }
    std::string strError;
    if (!ShellOpen(pszUrl, &strError)) AppLog("Cannot open %s: %s", pszUrl, strError.c_str());
}

} // namespace

// Hooks that, when set, replace the prefix-database choice and its result boxes, so the flow runs
// without a modal window.
std::function<int(wxRichMessageDialog& dlg)> g_fnPrefixDatabaseChoice;
std::function<void(const std::string& strText, long nStyle)> g_fnPrefixDatabaseMessage;

namespace {

// The id the background reply is posted with, registered by name when the program starts.
const unsigned g_nMsgCountryDatabase = RegisterWindowMessage("CTerravaneView::nMsgCountryDatabase");

// The prefix database: look at it, or download it over the current one (on
// the Background worker; the answer comes back as a message).
void OnPrefixesBrowse(CMainFrame& frame)
{
    // The sources are read from the settings store on each use, so a changed address is used at
    // the next call.
    CDownloadSources sources;
    sources.Read(CMySettingsStore::Get());
    // The folder a downloaded database goes to (and is read from first).
    const std::string strFolder = CAppFolders::GetDataFolder().string();
    wxRichMessageDialog dlg(&frame,
                            "The latest country database (XML file) will be opened in your default browser, "
                            "courtesy of Log4OM.\n\nOr download it and use it in place of the current database.",
                            "Prefix Database", wxYES_NO | wxCANCEL | wxICON_INFORMATION);
    dlg.SetExtendedMessage(wxString::Format("Display: %s", CCountryDatabase::kFileName));
    dlg.SetYesNoCancelLabels("Open", "Save as default", "Cancel");
    dlg.ShowCheckBox(wxString::FromUTF8("Open: " + strFolder), false);
    // The hook answers in place of ShowModal; the dialog is still built, so the hook can inspect
    // it and its check box.
    const int nResult = g_fnPrefixDatabaseChoice ? g_fnPrefixDatabaseChoice(dlg) : dlg.ShowModal();
    if (nResult == wxID_YES) {
        OpenLink(frame, sources.CountryDatabaseUrl().c_str(), false);
        // The box matters only for "Open".
        if (dlg.IsCheckBoxChecked()) ShellExecuteWithErrorBox(&frame, strFolder, "Browse Folder", "open");
    } else if (nResult == wxID_NO) {
        // For "Save as default", the target path, the reply window and the message id travel in
        // the request, and OnMsgCountryDatabase handles the reply.
        CBackgroundRequest* pRequest =
            frame.m_threadMain.AllocRequest(CBackgroundThreadMain::BACKGROUND_COUNTRY_DATABASE);
        pRequest->m_strParam1 = (CAppFolders::GetDataFolder() / CCountryDatabase::kFileName).string();
        pRequest->m_pReplyWnd = &frame;
        pRequest->m_nParam1 = static_cast<int>(g_nMsgCountryDatabase);
        frame.m_threadMain.QueueRequest(pRequest);
    }
}

void OnMsgCountryDatabase(CMainFrame& frame, CPostedMessage& msg)
{
    auto message = [&frame](const std::string& strText, long nStyle) {
        if (g_fnPrefixDatabaseMessage)
            g_fnPrefixDatabaseMessage(strText, nStyle);
        else
            wxMessageBox(wxString::FromUTF8(strText), "Prefix Database", wxOK | nStyle, &frame);
    };
    // A zero wParam marks a failed download; msg.strText then holds the reason, and nothing else
    // changes.
    if (msg.wParam == 0) {
        message(msg.strText, wxICON_ERROR);
        return;
    }
    // Every prefix layer reads the new file at its next draw.
    CCountryDatabase::NotifyFileReplaced();
    // After a success the prefix layer is switched on and the map is recalculated before the box
    // is shown.
    Options().m_standard.bPrefixes = true;
    Recalc(frame);
    message(msg.strText, wxICON_WARNING);
}

// The aurora grid as a workbook in the work folder, then opened.
void OnExportAuroraExcel(CMainFrame& frame)
{
    wxBusyCursor wait;
    const std::filesystem::path path = CAppFolders::GetWorkFolder() / AuroraWorkbookName(std::time(nullptr));
    std::string strError;
    if (!WriteAuroraWorkbook(path, frame.m_aurora, &strError)) {
        // The reason is both logged and shown to the user.
        AppLog("%s", strError.c_str());
        wxMessageBox(wxString::FromUTF8(strError), "Export to Excel", wxOK | wxICON_ERROR, &frame);
        return;
    }
    ShellExecuteWithErrorBox(&frame, path.string(), "Open With", "openas");
}

} // namespace

std::string ChooseSatelliteDataSet(const COptions& options)
{
    // The first set flag in this order wins, e.g. Amateur and Other both set give "Amateur"; with
    // none set the result is "Active".
    if (options.m_satellite.data.bAmateur) return "Amateur";
    if (options.m_satellite.data.bOther) return "AMSAT";
    if (options.m_satellite.data.bWeather) return "Weather";
    return "Active";
}

std::string MakeUpdateCheckQuery(const std::string& strUser, const std::string& strComputer, int nBits)
{
    // Each part is cut to 256 bytes before joining, e.g. user jo on host pc at 64 bits gives
    // "jo@pc 64-Bit".
    std::string strText =
        strUser.substr(0, 256) + "@" + strComputer.substr(0, 256) + " " + std::to_string(nBits) + "-Bit";
    const std::u16string str16 = Utf8ToUtf16(strText);
    std::vector<std::uint8_t> aBytes;
    // Each UTF-16 unit becomes two bytes, low byte first, so 'j' gives 0x6A 0x00; two zero bytes
    // then end the string before the whole buffer is base64 encoded.
    for (char16_t c : str16) {
        aBytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
        aBytes.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    aBytes.push_back(0);
    aBytes.push_back(0);
    CBase64 base64;
    return base64.Encode(aBytes.data(), static_cast<int>(aBytes.size()));
}

std::string MakeUpdateCheckUrl()
{
    CDownloadSources sources;
    sources.Read(CMySettingsStore::Get());
    // Without a configured update status address no URL is built, and the result is empty.
    if (sources.strUpdateStatus.empty()) return {};
    std::string strUser;
    // When getpwuid finds no entry, the user part stays empty.
    if (const passwd* pw = getpwuid(getuid())) strUser = pw->pw_name;
    char szHost[256] = {};
    // The buffer starts zeroed and one byte is held back, so the name stays terminated even when
    // gethostname truncates it.
    gethostname(szHost, sizeof szHost - 1);
    // sizeof(void*) * 8 is the pointer width of the build, 64 on a 64-bit one.
    return sources.strUpdateStatus + "?" + MakeUpdateCheckQuery(strUser, szHost, sizeof(void*) * 8);
}

void OnMsgDGD(CMainFrame& frame, CPostedMessage& msg)
{
    COptions& o = Options();
    CStringArray aLines = CSpaceWeather::KeptDGD(LinesOf(msg, o.m_noaa.astrDGD));
    // The lines are kept whatever the source, so that choosing a station
    // later parses them at once; a text without a single day is not kept.
    if (!aLines.empty() && o.m_noaa.astrDGD != aLines) {
        o.m_noaa.astrDGD = aLines;
        o.SetModified();
    }
    // When parsing for the selected station reports nothing to show, the map and the timer are
    // left alone.
    if (!frame.m_spaceWeather.ParseDGD(aLines, o.m_space.nGeomag0)) return;
    Recalc(frame);
    SlowDailyTimer(frame);
}

void OnMsgDSD(CMainFrame& frame, CPostedMessage& msg)
{
    COptions& o = Options();
    // Unlike DGD, the DSD lines are stored only after they parse, so lines that parse to nothing
    // do not replace the kept copy.
    CStringArray aLines = CSpaceWeather::KeptDSD(LinesOf(msg, o.m_noaa.astrDSD));
    if (!frame.m_spaceWeather.ParseDSD(aLines, &CMySettingsStore::Get())) return;
    Redraw(frame);
    SlowDailyTimer(frame);
    if (o.m_noaa.astrDSD != aLines) {
        o.m_noaa.astrDSD = std::move(aLines);
        o.SetModified();
    }
}

void OnMsgDST(CMainFrame& frame, CPostedMessage& msg)
{
    // DST lines are not kept in the options, so a message without a payload parses an empty list.
    CStringArray aLines = LinesOf(msg, {});
    if (frame.m_spaceWeather.ParseDST(aLines, &CMySettingsStore::Get())) Redraw(frame);
}

void OnMsgWWV(CMainFrame& frame, CPostedMessage& msg)
{
    COptions& o = Options();
    CStringArray aLines = CSpaceWeather::KeptWWV(LinesOf(msg, o.m_noaa.astrWWV));
    // No text to scroll because its download failed: the ticker says so
    // (not kept as the alert); the next good download takes it back.
    static bool s_bTickerSaysWhy = false;
    // This runs only while no alert occupies the ticker; s_bTickerSaysWhy lasts across calls, so
    // once a failure has been shown, the next call without a failure clears the ticker with an
    // empty text and resets the flag.
    if (o.m_scrollText.strStatus.empty()) {
        // A failure is looked up only when no lines came, kept ones included.
        const auto failure = aLines.empty() ? GetDownloadFailures().Get(EDownload::WWV) : std::nullopt;
        CTerravaneView* pView = frame.GetView();
        ITextScroller* pScroller = pView ? pView->GetScroller() : nullptr;
        if (pScroller && (failure || s_bTickerSaysWhy)) {
            pScroller->SetText(failure ? DownloadFailureText(*failure, std::time(nullptr)) : std::string());
            pScroller->Update(true);
            s_bTickerSaysWhy = failure.has_value();
        }
    }
    const CSpaceWeather::EWWV eResult =
        frame.m_spaceWeather.ParseWWV(aLines, o.m_space.nGeomag0, o.m_noaa.astrWWV, &CMySettingsStore::Get());
    // Ignored and Unchanged leave both the view and the kept lines as they are.
    if (eResult == CSpaceWeather::EWWV::Ignored || eResult == CSpaceWeather::EWWV::Unchanged) return;
    if (eResult == CSpaceWeather::EWWV::NewAlert) {
        // A new alert becomes the ticker's status text in the options and is shown at once.
        o.m_scrollText.strStatus = frame.m_spaceWeather.m_dgd.szAlert;
        if (CTerravaneView* pView = frame.GetView()) {
            if (ITextScroller* pScroller = pView->GetScroller()) {
                pScroller->SetText(o.m_scrollText.strStatus);
                pScroller->Update(true);
            }
        }
        Recalc(frame);
    }
    Redraw(frame);
    // The previous kept lines were already passed to ParseWWV above, and are replaced only now.
    o.m_noaa.astrWWV = std::move(aLines);
    o.SetModified();
}

void OnMsgAurora(CMainFrame& frame, CPostedMessage& msg)
{
    // The payload is a pointer; a missing or null one is ignored, and otherwise the data is handed
    // to the frame's aurora object by Take.
    auto* pp = std::any_cast<const CAuroraData*>(&msg.payload);
    if (!pp || !*pp) return;
    frame.m_aurora.Take(**pp);
    Recalc(frame);
}

void AttachSpaceWeatherCommands(CMainFrame& frame)
{
    // The handlers capture this raw pointer, so they must not outlive the frame.
    CMainFrame* p = &frame;
    // The values of the last run, and its alert (so that an unchanged alert
    // does not restart the ticker).
    frame.m_spaceWeather.Restore(CMySettingsStore::Get(), Options().m_scrollText.strStatus);
    // What the aurora layer and the space-weather panel draw.
    GetFrameWeather() = {&frame.m_aurora, &frame.m_spaceWeather};
    // Destroy events of child windows reach this handler too, so only the frame's own destruction
    // clears the shared pointers; Skip lets other handlers still run.
    frame.Bind(wxEVT_DESTROY, [p](wxWindowDestroyEvent& e) {
        if (e.GetEventObject() == p) GetFrameWeather() = {};
        e.Skip();
    });

    frame.SetMessageHandler(tvmsg::CMainFrame::nMsgDGD, [p](CPostedMessage& m) { OnMsgDGD(*p, m); });
    frame.SetMessageHandler(tvmsg::CMainFrame::nMsgDSD, [p](CPostedMessage& m) { OnMsgDSD(*p, m); });
    frame.SetMessageHandler(tvmsg::CMainFrame::nMsgDST, [p](CPostedMessage& m) { OnMsgDST(*p, m); });
    frame.SetMessageHandler(tvmsg::CMainFrame::nMsgWWV, [p](CPostedMessage& m) { OnMsgWWV(*p, m); });
    frame.SetMessageHandler(tvmsg::CMainFrame::nMsgAurora, [p](CPostedMessage& m) { OnMsgAurora(*p, m); });
    frame.SetMessageHandler(g_nMsgCountryDatabase, [p](CPostedMessage& m) { OnMsgCountryDatabase(*p, m); });

    CCommandTable& c = frame.GetCommands();
    // The enable rules over the options; a disabled element says why (the
    // same rule, tried).
    using ORule = bool (*)(const COptions&);
    // The rules are plain function pointers, so WhyOptionsRuleFails can try the same rule that
    // enables an element.
    constexpr ORule kFlat = [](const COptions& o) { return o.m_map.nProjection == 0; };
    constexpr ORule kFlatOn = [](const COptions& o) { return o.m_map.nProjection == 0 && o.m_space.bEnable; };
    constexpr ORule kPanelOn = [](const COptions& o) { return o.m_space.bEnable; };
    constexpr ORule kSatellitesOn = [](const COptions& o) { return o.m_standard.bSatellites; };
    auto Flat = [kFlat] { return kFlat(Options()); };
    auto FlatOn = [kFlatOn] { return kFlatOn(Options()); };
    auto why = [&c](int nId, ORule pfnRule) {
        c.SetWhyDisabled(nId, [pfnRule] { return WhyOptionsRuleFails(pfnRule, Options()); });
    };

    // Space Weather.
    c.Attach(
        32849,
        [p] {
            COptions& o = Options();
            // Turning space weather on also starts it; turning it off only recalculates the map.
            o.m_space.bEnable = !o.m_space.bEnable;
            o.SetModified();
            Recalc(*p);
            if (o.m_space.bEnable) p->StartSpaceWeather();
        },
        Flat, [] { return Options().m_space.bEnable ? 1 : 0; });
    why(32849, kFlat);
    c.Attach(
        318, [p] { QueueSpaceWeather(*p); }, [kPanelOn] { return kPanelOn(Options()); });
    why(318, kPanelOn);
    c.Attach(
        32853, [p] { SetSource(*p, GEOMAG_FREDERICKSBURG); }, FlatOn,
        [] { return Options().m_space.nGeomag0 == GEOMAG_FREDERICKSBURG ? 1 : 0; });
    c.Attach(
        32850, [p] { SetSource(*p, GEOMAG_COLLEGE); }, FlatOn,
        [] { return Options().m_space.nGeomag0 == GEOMAG_COLLEGE ? 1 : 0; });
    c.Attach(
        32852, [p] { SetSource(*p, GEOMAG_PLANETARY); }, FlatOn,
        [] { return Options().m_space.nGeomag0 == GEOMAG_PLANETARY ? 1 : 0; });
    c.Attach(
        332, [p] { SetSource(*p, GEOMAG_WWV); }, FlatOn,
        [] { return Options().m_space.nGeomag0 == GEOMAG_WWV ? 1 : 0; });
    // The four station items share one why-disabled rule.
    for (int nId : {32853, 32850, 32852, 332})
        why(nId, kFlatOn);
    c.Attach(403, [p] { OpenLink(*p, "https://www.ncei.noaa.gov/products/geomagnetic-indices", true); });
    c.Attach(404, [p] { OpenLink(*p, "https://www.rhylradioclub.co.uk/current-condx.php", true); });

    // Aurora and satellite data.
    c.Attach(384, [p] { OpenLink(*p, "https://www.swpc.noaa.gov/products/aurora-30-minute-forecast", true); });
    c.Attach(
        32940, [p] { p->LoadSatelliteData(2); }, [kSatellitesOn] { return kSatellitesOn(Options()); });
    why(32940, kSatellitesOn);
    c.Attach(32935, [p] { OpenLink(*p, "https://celestrak.org/", false); });
    c.Attach(32936, [p] { OpenLink(*p, "https://celestrak.org/NORAD/elements/index.php?FORMAT=xml", false); });

    // These two are registered as view command handlers rather than in the frame's command table.
    RegisterViewCommandHandler(32918, [p] { OnPrefixesBrowse(*p); });
    RegisterViewCommandHandler(431, [p] { OnExportAuroraExcel(*p); });
}
