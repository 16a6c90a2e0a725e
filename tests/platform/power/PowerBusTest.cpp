// Keeping the display on and the computer awake, and the sleep signal, over a
// private D-Bus with stand-ins for the screen saver and logind; and what is
// said without a bus.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/power/PowerBus.h"
#include "support/FakePowerServices.h"
#include "support/Waits.h"

namespace {

// Runs this thread's default main context until bDone() holds (or the
// shared limit passes).
template <class Fn>
bool IterateUntil(Fn bDone)
{
    // Each poll runs one non-blocking pass of the default main context, so callbacks queued on it
    // can run before bDone() is checked. These include the handler given to WatchSleep. Without
    // the pass they would never be dispatched on this thread, and the wait would run out.
    return tvtest::WaitUntil([&] {
        g_main_context_iteration(nullptr, FALSE);
        return bDone();
    });
}

// Only EXPECT checks are used between changing the bus variables and restoring them, so the
// restore at the end is always reached.
TEST(PowerBusTest, WithoutABusNothingIsClaimed)
{
    const char* pszSession = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* pszSystem = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    // The values are copied because the strings that getenv returned can be invalidated by the
    // setenv and unsetenv calls that follow.
    const std::string strSession = pszSession ? pszSession : "", strSystem = pszSystem ? pszSystem : "";
    // A bus address that nothing listens on, and none for the session.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/terravane-test-bus", 1);
    {
        // The object is built only after both variables have changed, and it is destroyed in this
        // block before they are restored.
        CPowerBus bus;
        EXPECT_FALSE(bus.HasSessionBus());
        EXPECT_EQ(bus.GetSessionError(), "No session bus");
        EXPECT_FALSE(bus.HasSystemBus());
        // The system error is matched by its leading text rather than compared whole, so any
        // detail after it may vary.
        EXPECT_NE(bus.GetSystemError().find("The system bus cannot be reached"), std::string::npos);
        std::string strError;
        EXPECT_FALSE(bus.KeepDisplayOn(true, &strError));
        EXPECT_EQ(strError, "No session bus");
        EXPECT_FALSE(bus.IsDisplayKeptOn());
        EXPECT_FALSE(bus.KeepSystemAwake(true, &strError));
        EXPECT_FALSE(bus.IsSystemKeptAwake());
        EXPECT_FALSE(bus.WatchSleep([](bool) {}, &strError));
        // Releasing what was never taken is no failure.
        EXPECT_TRUE(bus.KeepDisplayOn(false));
        EXPECT_TRUE(bus.KeepSystemAwake(false));
    }
    // A variable is put back only if it was set before. The system address, which this test set
    // itself, is removed again when it was absent at the start.
    if (pszSession) setenv("DBUS_SESSION_BUS_ADDRESS", strSession.c_str(), 1);
    if (pszSystem)
        setenv("DBUS_SYSTEM_BUS_ADDRESS", strSystem.c_str(), 1);
    else
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

TEST(PowerBusTest, ABusWithoutTheServicesRefusesWithTheReason)
{
    tvtest::CPrivateBus privateBus;
    ASSERT_FALSE(privateBus.GetAddress().empty()) << "dbus-daemon did not start";
    CPowerBus bus;
    ASSERT_TRUE(bus.HasSessionBus()) << bus.GetSessionError();
    std::string strError;
    EXPECT_FALSE(bus.KeepDisplayOn(true, &strError));
    EXPECT_NE(strError.find("The screen saver cannot be held off"), std::string::npos) << strError;
    EXPECT_FALSE(bus.IsDisplayKeptOn());
    EXPECT_FALSE(bus.KeepSystemAwake(true, &strError));
    EXPECT_NE(strError.find("Sleep cannot be held off"), std::string::npos) << strError;
    EXPECT_FALSE(bus.IsSystemKeptAwake());
}

TEST(PowerBusTest, InhibitsAreTakenAndReleasedAndSleepIsHeard)
{
    tvtest::CPrivateBus privateBus;
    ASSERT_FALSE(privateBus.GetAddress().empty()) << "dbus-daemon did not start";
    tvtest::CFakePowerServices services(privateBus.GetAddress());
    ASSERT_TRUE(services.IsReady());
    {
        CPowerBus bus;
        ASSERT_TRUE(bus.HasSessionBus()) << bus.GetSessionError();
        ASSERT_TRUE(bus.HasSystemBus()) << bus.GetSystemError();

        std::string strError;
        EXPECT_TRUE(bus.KeepDisplayOn(true, &strError)) << strError;
        EXPECT_TRUE(bus.IsDisplayKeptOn());
        EXPECT_EQ(services.GetScreenSaverInhibits(), 1);
        EXPECT_TRUE(bus.KeepDisplayOn(true)); // already held: no second inhibit
        // The call count stays at one because a repeated request while the inhibit is already held
        // returns true without calling the service again.
        EXPECT_EQ(services.GetScreenSaverCalls(), 1);
        EXPECT_TRUE(bus.KeepDisplayOn(false, &strError)) << strError;
        EXPECT_FALSE(bus.IsDisplayKeptOn());
        // The screen saver release is checked at once, while the sleep lock release below is only
        // seen after the main context has run.
        EXPECT_EQ(services.GetScreenSaverInhibits(), 0);

        EXPECT_TRUE(bus.KeepSystemAwake(true, &strError)) << strError;
        EXPECT_TRUE(bus.IsSystemKeptAwake());
        EXPECT_EQ(services.GetSleepLocksGiven(), 1);
        EXPECT_EQ(services.GetSleepLocksHeld(), 1);
        EXPECT_TRUE(bus.KeepSystemAwake(false));
        EXPECT_FALSE(bus.IsSystemKeptAwake());
        EXPECT_TRUE(IterateUntil([&] { return services.GetSleepLocksHeld() == 0; })) << "the lock is let go";

        std::vector<bool> abSleep;
        // The handler records each PrepareForSleep argument in arrival order, and it is only
        // called from the main context pumped by IterateUntil.
        ASSERT_TRUE(bus.WatchSleep([&](bool b) { abSleep.push_back(b); }, &strError)) << strError;
        // The subscription reaches the bus before the signal is sent.
        EXPECT_TRUE(bus.KeepSystemAwake(true));
        services.EmitPrepareForSleep(true);
        services.EmitPrepareForSleep(false);
        EXPECT_TRUE(IterateUntil([&] { return abSleep.size() == 2; }));
        EXPECT_EQ(abSleep, (std::vector<bool>{true, false}));
        // Both holds are taken again before the block ends, so destroying the object must release
        // the lock and the inhibit.
        EXPECT_TRUE(bus.KeepDisplayOn(true));
    }
    // Gone with the object.
    EXPECT_TRUE(IterateUntil([&] { return services.GetSleepLocksHeld() == 0; }));
    // The inhibit count is checked straight after the wait for the lock, with no wait of its own.
    EXPECT_EQ(services.GetScreenSaverInhibits(), 0);
}

} // namespace
