// Keep-awake switches and the sleep signal with the program running: over a
// private D-Bus with stand-ins for the screen saver and logind, and without
// any bus (a server, CI), where the switches say why they cannot be used.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "core/Options.h"
#include "support/FakePowerServices.h"
#include "support/LogLines.h"
#include "support/Waits.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

constexpr int ID_DISABLE_SCREENSAVER = 32773;
constexpr int ID_DISABLE_SLEEP = 32782;

bool IsTicked(CMainFrame* pFrame, int nId)
{
    const SCommand* p = pFrame->GetCommands().Find(nId);
    return p && p->fnCheck && p->fnCheck() != 0;
}

// The program started with both bus addresses pointed at a private bus that
// carries the stand-in services.
class KeepAwakeTest : public guitest::CProgramTest {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
        m_pBus = std::make_unique<tvtest::CPrivateBus>();
        ASSERT_FALSE(m_pBus->GetAddress().empty()) << "dbus-daemon did not start";
        m_pServices = std::make_unique<tvtest::CFakePowerServices>(m_pBus->GetAddress());
        ASSERT_TRUE(m_pServices->IsReady());
        guitest::CProgramTest::SetUp();
    }
    void TearDown() override
    {
        guitest::CProgramTest::TearDown();
        m_pServices.reset();
        m_pBus.reset();
    }
    std::unique_ptr<tvtest::CPrivateBus> m_pBus;
    std::unique_ptr<tvtest::CFakePowerServices> m_pServices;
};

TEST_F(KeepAwakeTest, SwitchesTakeAndReleaseTheInhibitsAndAResumeRebuildsTheGraphics)
{
    COptions& o = wxGetApp().m_options;
    ASSERT_TRUE(m_pFrame->GetCommands().IsEnabled(ID_DISABLE_SCREENSAVER));
    ASSERT_TRUE(m_pFrame->GetCommands().IsEnabled(ID_DISABLE_SLEEP));
    EXPECT_EQ(m_pFrame->GetUnavailableText(ID_DISABLE_SCREENSAVER), "");

    // Each switch from the state the layout started in, and back.
    const bool bScreen = o.m_bDisableScreensaver;
    EXPECT_EQ(m_pServices->GetScreenSaverInhibits(), bScreen ? 1 : 0) << "taken up at start as the layout says";
    EXPECT_EQ(IsTicked(m_pFrame, ID_DISABLE_SCREENSAVER), bScreen);
    for (bool bExpected : {!bScreen, bScreen}) {
        m_pFrame->SendCommand(ID_DISABLE_SCREENSAVER);
        EXPECT_EQ(o.m_bDisableScreensaver, bExpected);
        EXPECT_EQ(m_pServices->GetScreenSaverInhibits(), bExpected ? 1 : 0);
        EXPECT_EQ(IsTicked(m_pFrame, ID_DISABLE_SCREENSAVER), bExpected);
    }
    const bool bSleep = o.m_bDisableSleep;
    EXPECT_EQ(m_pServices->GetSleepLocksHeld(), bSleep ? 1 : 0);
    for (bool bExpected : {!bSleep, bSleep}) {
        m_pFrame->SendCommand(ID_DISABLE_SLEEP);
        EXPECT_EQ(o.m_bDisableSleep, bExpected);
        EXPECT_TRUE(guitest::RunUntil([&] { return m_pServices->GetSleepLocksHeld() == (bExpected ? 1 : 0); }));
        EXPECT_EQ(IsTicked(m_pFrame, ID_DISABLE_SLEEP), bExpected);
    }

    // logind says the computer goes to sleep, then that it woke.
    m_pFrame->StopTimer(CMainFrame::TIMER_RESTART_GRAPHICS);
    m_pServices->EmitPrepareForSleep(true);
    EXPECT_TRUE(
        guitest::RunUntil([] { return tvtest::LogHas("    Power event ..: (4) System is suspending operation."); }));
    EXPECT_FALSE(m_pFrame->IsTimerRunning(CMainFrame::TIMER_RESTART_GRAPHICS));
    m_pServices->EmitPrepareForSleep(false);
    EXPECT_TRUE(guitest::RunUntil([&] { return m_pFrame->IsTimerRunning(CMainFrame::TIMER_RESTART_GRAPHICS); }));
    EXPECT_EQ(m_pFrame->GetTimerPeriod(CMainFrame::TIMER_RESTART_GRAPHICS), 5000);
    EXPECT_TRUE(tvtest::LogHas("    Power event ..: (7) Operation resuming after suspension."));
    EXPECT_TRUE(tvtest::LogHas("    Restart ......: Yes"));

    // What is held is let go when the program ends.
    if (!o.m_bDisableScreensaver) m_pFrame->SendCommand(ID_DISABLE_SCREENSAVER);
    if (!o.m_bDisableSleep) m_pFrame->SendCommand(ID_DISABLE_SLEEP);
    EXPECT_EQ(m_pServices->GetScreenSaverInhibits(), 1);
    EXPECT_EQ(m_pServices->GetSleepLocksHeld(), 1);
    guitest::StopProgram();
    m_pFrame = nullptr;
    EXPECT_EQ(m_pServices->GetScreenSaverInhibits(), 0);
    // Polled: the event loop is gone.
    tvtest::WaitUntil([&] { return m_pServices->GetSleepLocksHeld() == 0; });
    EXPECT_EQ(m_pServices->GetSleepLocksHeld(), 0);
}

// No bus at all: both switches are disabled and say why.
class KeepAwakeWithoutBusTest : public guitest::CProgramTest {
protected:
    void SetUp() override
    {
        for (const char* psz : {"DBUS_SESSION_BUS_ADDRESS", "DBUS_SYSTEM_BUS_ADDRESS"}) {
            const char* pszOld = std::getenv(psz);
            m_aOld.emplace_back(psz, pszOld ? pszOld : "", pszOld != nullptr);
        }
        // The session bus's address is the test's own, with no bus behind
        // it (with none set, the toolkit would start a bus of its own).
        setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/terravane-test-bus", 1);
        guitest::CProgramTest::SetUp();
    }
    void TearDown() override
    {
        guitest::CProgramTest::TearDown();
        for (const auto& [strName, strValue, bSet] : m_aOld) {
            if (bSet)
                setenv(strName.c_str(), strValue.c_str(), 1);
            else
                unsetenv(strName.c_str());
        }
    }
    std::vector<std::tuple<std::string, std::string, bool>> m_aOld;
};

TEST_F(KeepAwakeWithoutBusTest, SwitchesAreDisabledAndSayWhy)
{
    for (int nId : {ID_DISABLE_SCREENSAVER, ID_DISABLE_SLEEP}) {
        EXPECT_FALSE(m_pFrame->GetCommands().IsEnabled(nId)) << nId;
        EXPECT_FALSE(IsTicked(m_pFrame, nId)) << nId;
        const std::string strWhy = m_pFrame->GetUnavailableText(nId);
        EXPECT_EQ(strWhy.rfind("Not available: ", 0), 0u) << strWhy;
        for (const CMainFrame::SElement& e : m_pFrame->FindElements(nId))
            if (e.pWnd && !e.pButtonBar && !e.pToolBar) {
                EXPECT_EQ(e.pWnd->GetToolTipText().utf8_string(), strWhy) << nId;
            }
    }
    EXPECT_NE(m_pFrame->GetUnavailableText(ID_DISABLE_SCREENSAVER).find("session bus"), std::string::npos);
    EXPECT_NE(m_pFrame->GetUnavailableText(ID_DISABLE_SLEEP).find("system bus"), std::string::npos);
}

} // namespace
