// The frame's rotator control with a scripted GS-232B controller on a socat
// pseudo-terminal: Connect, the heading the map's overlay reads, the step,
// path and preset buttons, RotateToBearing, the beam width, a disconnect, a
// port that goes away, and a stored connection taken up again at start.
#include <gtest/gtest.h>

#include <wx/combobox.h>

#include <cstdio>

#include "core/RegisteredMessages.h"
#include <wx/ribbon/page.h>
#include <wx/ribbon/panel.h>
#include "support/SerialPeer.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/RotatorPeer.h"

namespace {

using guitest::RunFor;
using guitest::RunUntil;

// Fixed command ids the tests drive. Preset ids run up from ID_PRESET_FIRST, one per preset in
// list order, so the preset with i == 2 (bearing 20) is ID_PRESET_FIRST + 2.
constexpr int ID_STEP_CW = 336;
constexpr int ID_ROTATOR_STOP = 32890;
constexpr int ID_PRESET_FIRST = 21000;

using guitest::SelectText;
using guitest::SGS232B;

// A linear search over the controller's logged commands. The tests look for exact strings,
// trailing carriage return included, such as "M128\r".
bool Has(const std::vector<std::string>& astr, const std::string& str)
{
    return std::find(astr.begin(), astr.end(), str) != astr.end();
}

// Each test gets a fresh socat pair and a scripted controller, both made before the program
// starts, so the port exists when the frame is built. Message boxes are captured in m_astrBoxes so
// their text can be checked.
class RotatorControlTest : public guitest::CProgramTest {
protected:
    void SetUp() override
    {
        // The pair must be running before the controller opens its end. A fatal failure here
        // returns before the base SetUp, and gtest then skips the test body.
        ASSERT_TRUE(m_pair.Start()) << "socat did not start";
        // Answers come from m_controller, so a test can set nHeading before connecting, and any M
        // command moves the heading the next C query reports.
        m_pController = std::make_unique<tvtest::CScriptedController>(
            m_pair.ControllerPath(), [this](const std::string& str) { return m_controller.Answer(str); });
        guitest::CProgramTest::SetUp();
        // When the base SetUp leaves no frame, there is nothing to attach the handler to.
        if (!m_pFrame) return;
        // Message boxes are noted here instead of shown.
        m_pFrame->SetMessageHandler(tvmsg::Terravane::nMsgMessageBox, [this](CPostedMessage& msg) {
            // Only CMessageBoxRequest payloads are recorded. The pointer form of any_cast yields
            // null for any other type, and that message is ignored.
            if (const auto* p = std::any_cast<CMessageBoxRequest>(&msg.payload)) m_astrBoxes.push_back(p->strText);
        });
    }

    // Chooses the pseudo-terminal, 9600 and GS-232B and connects.
    void Connect() { ASSERT_TRUE(guitest::ConnectRotator(*m_pFrame, m_pair.DevicePath())); }

    // DevicePath is the end the frame opens; ControllerPath is the end the scripted controller
    // serves.
    tvtest::CSocatPtyPair m_pair;
    SGS232B m_controller;
    // Held by pointer so a test can destroy it and build a new one across a Stop and Start of the
    // pair.
    std::unique_ptr<tvtest::CScriptedController> m_pController;
    // The text of each message box the frame asked to show, in order.
    std::vector<std::string> m_astrBoxes;
};

} // namespace

TEST_F(RotatorControlTest, ConnectShowsTheControllersHeadingAndTheButtonsTurnTheAntenna)
{
    CCommandTable& commands = m_pFrame->GetCommands();
    EXPECT_FALSE(commands.IsEnabled(ID_STEP_CW));
    EXPECT_FALSE(commands.IsEnabled(ID_ROTATOR_STOP));
    Connect();
    // 123 is SGS232B's starting heading, read by the connection's first C query.
    EXPECT_EQ(m_pFrame->GetRotatorHeading(), 123);
    EXPECT_TRUE(m_pFrame->IsTimerRunning(CMainFrame::TIMER_ROTATOR_POLL));
    const COptions& rotator = wxGetApp().m_rotatorOptions;
    EXPECT_TRUE(rotator.m_rotator.bConnect);
    EXPECT_EQ(rotator.m_rotator.strPort, m_pair.DevicePath());
    EXPECT_EQ(rotator.m_rotator.strProtocol, "GS-232B");
    // The port box is locked while connected and freed again on disconnect.
    EXPECT_FALSE(commands.IsEnabled(ID_COMBO_PORT));
    EXPECT_TRUE(commands.IsEnabled(ID_STEP_CW));

    // Step clockwise: 5 degrees on.
    m_pController->ClearCommands();
    // 128 is 123 plus the 5-degree step. The heading only changes after the controller receives
    // M128, so the wait covers the round trip to the next poll.
    ASSERT_TRUE(m_pFrame->ExecuteCommand(ID_STEP_CW));
    ASSERT_TRUE(RunUntil([&] { return m_pFrame->GetRotatorHeading() == 128; }));
    EXPECT_TRUE(Has(m_pController->Commands(), "M128\r"));

    // The other path, then back to a bearing from the map.
    ASSERT_TRUE(m_pFrame->ExecuteCommand(ID_ROTATOR_FLIP_PATH));
    // The long path is the reciprocal bearing: 128 + 180 = 308.
    ASSERT_TRUE(RunUntil([&] { return m_pFrame->GetRotatorHeading() == 308; }));
    EXPECT_TRUE(m_pFrame->m_bLongPath);
    // 90.04 becomes 90, sent zero-padded as M090. A bearing from the map also clears the long-path
    // flag.
    m_pFrame->RotateToBearing(90.04);
    EXPECT_FALSE(m_pFrame->m_bLongPath);
    ASSERT_TRUE(RunUntil([&] { return m_pFrame->GetRotatorHeading() == 90; }));
    EXPECT_TRUE(Has(m_pController->Commands(), "M090\r"));

    // Beam width, kept in layout 99.
    wxComboBox* pBeam = m_pFrame->GetCombo(ID_COMBO_BEAMWIDTH);
    ASSERT_NE(pBeam, nullptr);
    // The command reads the combo's current selection, so the selection must be set before it
    // runs.
    pBeam->SetSelection(pBeam->FindString("45"));
    ASSERT_TRUE(m_pFrame->ExecuteCommand(ID_COMBO_BEAMWIDTH));
    EXPECT_EQ(m_pFrame->GetBeamWidth(), 45);
    EXPECT_EQ(rotator.m_rotator.n3dB, 45);

    // Disconnect: the controller is told to stop, the poll ends, the boxes
    // are free again.
    m_pController->ClearCommands();
    // ID_CONNECT toggles: with a connection open, it disconnects.
    ASSERT_TRUE(m_pFrame->ExecuteCommand(ID_CONNECT));
    EXPECT_FALSE(m_pFrame->IsRotatorConnected());
    EXPECT_FALSE(m_pFrame->IsTimerRunning(CMainFrame::TIMER_ROTATOR_POLL));
    EXPECT_TRUE(commands.IsEnabled(ID_COMBO_PORT));
    EXPECT_FALSE(rotator.m_rotator.bConnect);
    // (A poll queued before the disconnect may come first.)
    EXPECT_TRUE(RunUntil([&] { return Has(m_pController->Commands(), "A\r"); }));
    // A deliberate disconnect raises no message box.
    EXPECT_TRUE(m_astrBoxes.empty());
}

// Seven presets with one hidden leave six shown, which the frame places in Preset panels of at
// most five each.
TEST_F(RotatorControlTest, PresetButtonsComeInPanelsOfFiveAndTurnToTheirBearing)
{
    CRotatorPresetList& presets = wxGetApp().m_rotatorPresets;
    presets.RemoveAll();
    for (int i = 0; i < 7; ++i)
        presets.Add({true, false, i != 3, "", "P&" + std::to_string(i), 10 * i});
    m_pFrame->RebuildPresetPanels();
    int nPanels = 0;
    // Preset panels are found as siblings of the Rotator page's Other panel and counted by their
    // label.
    wxRibbonPanel* pOther = m_pFrame->GetRibbonBar()->FindPanel("Rotator", "Other");
    ASSERT_NE(pOther, nullptr);
    if (auto* pPage = dynamic_cast<wxRibbonPage*>(pOther->GetParent()))
        for (wxWindow* pChild : pPage->GetChildren())
            if (auto* pPanel = dynamic_cast<wxRibbonPanel*>(pChild); pPanel && pPanel->GetLabel() == "Preset")
                ++nPanels;
    EXPECT_EQ(nPanels, 2); // six shown: five and one
    // The hidden preset keeps its id slot: ID_PRESET_FIRST + 3 has no element, and the seventh
    // preset still uses + 6.
    EXPECT_TRUE(m_pFrame->FindElements(ID_PRESET_FIRST + 3).empty());
    EXPECT_EQ(m_pFrame->FindElements(ID_PRESET_FIRST + 6).size(), 1u);
    // Preset commands stay disabled until a rotator is connected.
    EXPECT_FALSE(m_pFrame->GetCommands().IsEnabled(ID_PRESET_FIRST + 2));

    Connect();
    ASSERT_TRUE(m_pFrame->ExecuteCommand(ID_PRESET_FIRST + 2));
    ASSERT_TRUE(RunUntil([&] { return m_pFrame->GetRotatorHeading() == 20; }));
    const SCommand* pCommand = m_pFrame->GetCommands().Find(ID_PRESET_FIRST + 2);
    // fnCheck gives 1 for the preset matching the current heading of 20 and 0 for the others.
    ASSERT_TRUE(pCommand && pCommand->fnCheck);
    EXPECT_EQ(pCommand->fnCheck(), 1);
    EXPECT_EQ(m_pFrame->GetCommands().Find(ID_PRESET_FIRST + 1)->fnCheck(), 0);

    // Rebuilt with fewer: the old panels and commands go.
    presets.RemoveAll();
    presets.Add({true, false, true, "", "Only", 5});
    // Rebuilding drops elements and commands beyond the new count, while the single preset takes
    // the first id.
    m_pFrame->RebuildPresetPanels();
    EXPECT_TRUE(m_pFrame->FindElements(ID_PRESET_FIRST + 6).empty());
    EXPECT_FALSE(m_pFrame->GetCommands().IsEnabled(ID_PRESET_FIRST + 6));
    EXPECT_TRUE(m_pFrame->GetCommands().IsEnabled(ID_PRESET_FIRST));
}

// Stopping socat removes the device while connected. The frame must notice this itself, show
// exactly one box, stop polling and clear the stored bConnect.
TEST_F(RotatorControlTest, APortThatGoesAwayEndsTheConnectionAndConnectingAgainWorks)
{
    Connect();
    // The scripted controller is destroyed before the pair stops, leaving nothing serving the
    // controller end.
    m_pController.reset();
    m_pair.Stop(); // unplugged
    ASSERT_TRUE(RunUntil([&] { return !m_pFrame->IsRotatorConnected(); }));
    ASSERT_EQ(m_astrBoxes.size(), 1u);
    // The box joins the device path with the system's error text.
    EXPECT_EQ(m_astrBoxes[0], "The connection to " + m_pair.DevicePath() + " was lost - Input/output error");
    EXPECT_FALSE(m_pFrame->IsTimerRunning(CMainFrame::TIMER_ROTATOR_POLL));
    EXPECT_FALSE(wxGetApp().m_rotatorOptions.m_rotator.bConnect);

    ASSERT_TRUE(m_pair.Start());
    // A fresh controller on the restarted pair answers with heading 0. ConnectRotator waits for a
    // heading >= 0, so 0 must count as a real reading.
    m_controller.nHeading = 0; // parked at north: shown as 0
    m_pController = std::make_unique<tvtest::CScriptedController>(
        m_pair.ControllerPath(), [this](const std::string& str) { return m_controller.Answer(str); });
    Connect();
    EXPECT_EQ(m_pFrame->GetRotatorHeading(), 0);
}

// Connecting to a path that does not exist must report the system error in a box and leave the
// stored connection off.
TEST_F(RotatorControlTest, AnOpenErrorReachesTheUserThroughTheFrame)
{
    SelectText(m_pFrame->GetCombo(ID_COMBO_PORT), m_pair.DevicePath() + "-missing");
    SelectText(m_pFrame->GetCombo(ID_COMBO_PROTOCOL), "GS-232B");
    // Raised to at least 1, as ConnectRotator also does before connecting.
    m_pFrame->m_nSerialPorts = std::max(m_pFrame->m_nSerialPorts, 1);
    ASSERT_TRUE(m_pFrame->ExecuteCommand(ID_CONNECT));
    ASSERT_TRUE(RunUntil([&] { return !m_astrBoxes.empty(); }));
    EXPECT_EQ(m_astrBoxes[0], "Error opening " + m_pair.DevicePath() + "-missing - No such file or directory");
    EXPECT_FALSE(m_pFrame->IsRotatorConnected());
    EXPECT_FALSE(wxGetApp().m_rotatorOptions.m_rotator.bConnect);
}

// A connection stored in layout 99 is taken up again at start while its port
// is still there.
TEST(RotatorResume, AStoredConnectionIsTakenUpAgainAtStart)
{
    // This test starts its own program instead of using the fixture, so it checks for a display
    // itself.
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    tvtest::CSocatPtyPair pair;
    ASSERT_TRUE(pair.Start());
    SGS232B controller;
    // 200 differs from the default 123, so reading 200 shows the value came from this controller
    // through the resumed link.
    controller.nHeading = 200;
    tvtest::CScriptedController peer(pair.ControllerPath(),
                                     [&](const std::string& str) { return controller.Answer(str); });
    {
        COptions stored;
        stored.m_rotator.bConnect = true;
        stored.m_rotator.strPort = pair.DevicePath();
        stored.m_rotator.strSpeed = "9600";
        stored.m_rotator.strProtocol = "GS-232B";
        // The connection is saved before StartProgram so the start finds it.
        ASSERT_TRUE(stored.Save(99));
    }
    CMainFrame* pFrame = guitest::StartProgram();
    ASSERT_NE(pFrame, nullptr);
    // Before the event loop runs the connect that the start posted.
    pFrame->m_threadComms.SetReplyByteTimeoutForTests(tvtest::kSilenceReplyByteWaitMs, tvtest::kMustComeMs);
    EXPECT_TRUE(RunUntil([&] { return pFrame->IsRotatorConnected() && pFrame->GetRotatorHeading() == 200; }));
    // Tears down the program this test started.
    guitest::StopProgram();
}
