// The "DDE Server" dialog (interface, tracked object, the layer it turns on,
// the service it registers, starting Vexmont) and the "Sync with NTP Server"
// dialog against a time server on loopback (the clock setter is replaced).
#include <gtest/gtest.h>

#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Options.h"
#include "core/SettingsStore.h"
#include "platform/dde/gui/DDE.h"
#include "platform/dde/gui/TrackingServer.h"
#include "shell/DDEServerDlg.h"
#include "shell/NTPClientExDlg.h"
#include "support/LocalNtpResponder.h"
#include "support/TestSupport.h"
#include "support/Waits.h"
#include "tests/gui/WxTestApp.h"

namespace {

// Starts wxWidgets once for all of this suite's tests, which build real dialogs, and fails the
// suite when no display is there.
class TrackingDialogs : public tvtest::CWxTestSuite {};

} // namespace

// The table pairs format 1 with NFW32 and the satellites layer, format 2 with Orbitron and the
// moon, and format 0 with no service; a layer's command is posted only when that layer is still
// off.
TEST_F(TrackingDialogs, DDEServerOKSetsTheOptionsTurnsTheLayerOnAndMovesTheService)
{
    // nFormat and nTrack are the radio buttons chosen, the flags say which layers are already on,
    // anPosted holds the commands expected, and pszRegistered names the one service left
    // registered, or null.
    struct {
        int nFormat, nTrack;
        bool bSatellites, bMoon;
        std::vector<int> anPosted;
        const char* pszRegistered;
    } const cases[] = {
        {2, 1, false, false, {CDDEServerDlg::ID_SHOW_MOON}, "Orbitron"},
        {1, 0, false, false, {CDDEServerDlg::ID_SATELLITES_SHOW}, "NFW32"},
        {1, 0, true, false, {}, "NFW32"},
        {2, 1, false, true, {}, "Orbitron"},
        {0, 1, false, false, {}, nullptr},
    };
    for (const auto& c : cases) {
        CDDEInstance instance;
        ASSERT_TRUE(instance.Initialize());
        CDDEServer server(instance);
        int nTrackerMode = 0;
        COptions options;
        options.m_standard.bSatellites = c.bSatellites;
        options.m_standard.bMoon = c.bMoon;
        std::vector<int> anPosted;
        CDDEServerDlg::SActions actions;
        // Commands are recorded rather than posted, and the mode change goes through
        // SwitchTrackerService, which the checks below expect to set nTrackerMode to the chosen
        // format and register that format's service.
        actions.fnPostCommand = [&](int n) { anPosted.push_back(n); };
        actions.fnSetTrackerMode = [&](int n) { SwitchTrackerService(server, nTrackerMode, n); };
        {
            CDDEServerDlg dlg(nullptr, options, actions);
            EXPECT_TRUE(dlg.m_apFormat[0]->GetValue()); // from the options
            EXPECT_TRUE(dlg.m_apTrack[0]->GetValue());
            dlg.m_apFormat[c.nFormat]->SetValue(true);
            dlg.m_apTrack[c.nTrack]->SetValue(true);
            // OnOK is called directly, without showing the dialog, so the results come from its
            // handler alone.
            dlg.OnOK();
        }
        EXPECT_EQ(options.m_nDDEFormat, static_cast<std::uint32_t>(c.nFormat));
        EXPECT_EQ(options.m_nDDETrack, static_cast<std::uint32_t>(c.nTrack));
        EXPECT_EQ(anPosted, c.anPosted) << c.nFormat << " " << c.nTrack;
        EXPECT_EQ(nTrackerMode, c.nFormat);
        // Only the case's service may be registered: for Orbitron, NFW32 must not be, and with a
        // null pszRegistered, as for format 0, neither is.
        for (const char* psz : {"NFW32", "Orbitron"})
            EXPECT_EQ(server.IsRegistered(psz), c.pszRegistered && std::string(psz) == c.pszRegistered) << psz;
    }
}

TEST_F(TrackingDialogs, DDEServerLinkStartsTheMonitorAndSaysWhenItCannot)
{
    COptions options;
    CDDEServerDlg dlg(nullptr, options, {});
    EXPECT_EQ(std::filesystem::path(dlg.m_strMonitorPath).filename(), "vexmont");
    wxString strShown;
    // Errors are captured instead of shown, so no modal box opens during the test.
    dlg.m_fnShowError = [&](const wxString& str) { strShown = str; };
    // /bin/true starts and exits at once, so the link reports success and no error is shown.
    dlg.m_strMonitorPath = "/bin/true";
    EXPECT_TRUE(dlg.OnClickMonitorLink());
    EXPECT_TRUE(strShown.empty());
    // A path inside a fresh empty folder names no program, so the start fails and the error text
    // reaches the callback.
    dlg.m_strMonitorPath = (tvtest::MakeTempDir("nomonitor") / "vexmont").string();
    EXPECT_FALSE(dlg.OnClickMonitorLink());
    EXPECT_TRUE(strShown.Contains("Vexmont could not be started")) << strShown.utf8_string();
}

namespace {

// Seven loopback addresses; index 5 (the default) is where the responder is.
const std::vector<std::string> kServers = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5",
                                           "127.0.0.6", "127.0.0.1", "localhost"};

} // namespace

TEST_F(TrackingDialogs, NTPStoredServerIsSelectedWhenTheListHoldsIt)
{
    const auto dir = tvtest::MakeTempDir("ntpdlg");
    // A store in a fresh folder holds no server name at first.
    CMySettingsStore settings(dir / "Options.conf", std::chrono::milliseconds(0));
    {
        CNTPClientExDlg dlg(nullptr, settings, kServers);
        EXPECT_EQ(dlg.m_pServers->GetSelection(), 5); // nothing stored: the default
    }
    settings.Write(CNTPClientExDlg::kSettingName, "LOCALHOST");
    {
        CNTPClientExDlg dlg(nullptr, settings, kServers);
        EXPECT_EQ(dlg.m_pServers->GetSelection(), 6); // case ignored
    }
    // A name outside the list falls back to the default index.
    settings.Write(CNTPClientExDlg::kSettingName, "elsewhere.example");
    {
        CNTPClientExDlg dlg(nullptr, settings, kServers);
        EXPECT_EQ(dlg.m_pServers->GetSelection(), 5);
    }
    std::string strStored;
    ASSERT_TRUE(settings.Read(CNTPClientExDlg::kSettingName, strStored));
    EXPECT_EQ(strStored, "elsewhere.example"); // rewritten only when the user confirms a choice
    EXPECT_EQ(CNTPClientExDlg::BuiltInServers().size(), 7u);
    EXPECT_EQ(CNTPClientExDlg::BuiltInServers()[5], "time.windows.com");
}

TEST_F(TrackingDialogs, NTPMeasureAndSyncNow)
{
    const auto dir = tvtest::MakeTempDir("ntpdlg");
    CMySettingsStore settings(dir / "Options.conf", std::chrono::milliseconds(0));
    // The responder is given one default reply and 3000, the value the offset check below compares
    // the measurement with.
    tvtest::CLocalNtpResponder server(3000, {tvtest::SNtpReply{}});
    CNTPClientExDlg dlg(nullptr, settings, kServers);
    dlg.m_client.m_nPort = server.GetPort();
    dlg.m_client.m_nTimeoutMs = tvtest::kMustComeMs; // the responder's answers must come
    std::vector<std::int64_t> anSet;
    int nSetterResult = 0;
    // The clock is never really set: each requested value is recorded, and nSetterResult, 0 at
    // first and EPERM later, is returned as the setter's result.
    dlg.m_client.SetClockSetter([&](std::int64_t n) {
        anSet.push_back(n);
        return nSetterResult;
    });
    dlg.Show();

    dlg.QueryOnOpen();
    EXPECT_EQ(dlg.m_pIP->GetLabel(), "IP = 127.0.0.1");
    EXPECT_TRUE(dlg.m_pOffset->GetLabel().StartsWith("Offset = ")) << dlg.m_pOffset->GetLabel().utf8_string();
    EXPECT_TRUE(tvtest::NtpOffsetMatches(dlg.m_client.m_nOffset, 3000, dlg.m_client.m_nDelay));
    EXPECT_EQ(dlg.m_pStatus->GetLabel(), "Reading NTP time: OK");
    EXPECT_TRUE(anSet.empty());

    // Sync now: the clock is set once, measured again, and the result stays shown.
    const int nBefore = server.GetRequestCount();
    // One query before setting the clock and one after it, hence two requests and one recorded
    // value.
    dlg.OnSyncNow();
    EXPECT_EQ(anSet.size(), 1u);
    EXPECT_EQ(server.GetRequestCount(), nBefore + 2);
    EXPECT_EQ(dlg.m_pStatus->GetLabel(), "Setting system time: OK");

    // A refused change: its reason, and no second measurement.
    nSetterResult = EPERM;
    const int nBefore2 = server.GetRequestCount();
    // The setter now returns EPERM, so the status explains the refusal and no measurement follows,
    // leaving a single request.
    dlg.OnSyncNow();
    EXPECT_EQ(server.GetRequestCount(), nBefore2 + 1);
    EXPECT_TRUE(dlg.m_pStatus->GetLabel().Contains("CAP_SYS_TIME")) << dlg.m_pStatus->GetLabel().utf8_string();

    // No answer from the chosen server: the failure, the address, 0 ms.
    dlg.m_pServers->SetSelection(0);
    dlg.m_client.m_nTimeoutMs = 200; // expected to run out: nothing answers there, however long it waits
    EXPECT_FALSE(dlg.Query(false));
    EXPECT_EQ(dlg.m_pIP->GetLabel(), "IP = 127.0.0.2");
    EXPECT_EQ(dlg.m_pOffset->GetLabel(), "Offset = 0 ms, Delay = 0 ms");
    EXPECT_TRUE(dlg.m_pStatus->GetLabel().StartsWith("Reading NTP time: ")) << dlg.m_pStatus->GetLabel().utf8_string();
}
