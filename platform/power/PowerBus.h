#pragma once
// Keeping the display on and the computer awake, and hearing when the
// computer goes to sleep and wakes up, over D-Bus with GIO's GDBus:
//  - the display: the desktop's screen-saver service on the session bus
//    (org.freedesktop.ScreenSaver Inhibit / UnInhibit);
//  - sleep: logind's inhibitor lock on the system bus
//    (org.freedesktop.login1.Manager Inhibit "sleep:idle", "block"; the lock
//    is held as long as its file descriptor is open);
//  - logind's PrepareForSleep(bool) signal: true before the computer
//    sleeps, false after it woke.
//
// The buses are found as their libraries do (DBUS_SESSION_BUS_ADDRESS, else
// $XDG_RUNTIME_DIR/bus; DBUS_SYSTEM_BUS_ADDRESS, else the system socket),
// but no bus is ever started: on a server or in CI there is none, and every
// call then fails with a reason. Nothing here claims a lock it did not get.
//
// Threads: one object per thread of use (the UI thread). Calls block for at
// most kCallTimeoutMs (tests: SetCallTimeoutForTests). The sleep callback
// runs on the main context that was the thread's default when WatchSleep was
// called (in the program: the GUI loop's).
#include <functional>
#include <string>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GVariant GVariant;

class CPowerBus {
public:
    static constexpr int kCallTimeoutMs = 3000;
    // Tests: every call from now on waits nMs for its answer instead (0: back
    // to kCallTimeoutMs). Their stand-in services on a private bus answer as
    // soon as a busy machine lets them, which may be later than a desktop's.
    static void SetCallTimeoutForTests(int nMs);

    // Connects to both buses (each may fail; see the errors).
    CPowerBus();
    // Releases what is held and closes the connections.
    ~CPowerBus();
    CPowerBus(const CPowerBus&) = delete;
    CPowerBus& operator=(const CPowerBus&) = delete;

    bool HasSessionBus() const { return m_pSession != nullptr; }
    bool HasSystemBus() const { return m_pSystem != nullptr; }
    // Why a bus cannot be used; empty when it is connected.
    const std::string& GetSessionError() const { return m_strSessionError; }
    const std::string& GetSystemError() const { return m_strSystemError; }

    // Takes (true) or releases (false) the screen-saver inhibit. True when
    // the display is now as asked; false, with a reason, when not.
    bool KeepDisplayOn(bool bOn, std::string* pstrError = nullptr);
    // Takes or releases logind's sleep inhibitor lock; as above.
    bool KeepSystemAwake(bool bAwake, std::string* pstrError = nullptr);
    bool IsDisplayKeptOn() const { return m_bDisplayInhibited; }
    bool IsSystemKeptAwake() const { return m_fdSleepLock >= 0; }

    // fnSleep(bSuspending) for every PrepareForSleep signal from logind.
    // False, with a reason, without a system bus.
    bool WatchSleep(std::function<void(bool bSuspending)> fnSleep, std::string* pstrError = nullptr);

    // The address of a bus as found from the environment (empty when there is
    // none); bSystem picks the system bus.
    static std::string FindBusAddress(bool bSystem);
    // A new private connection to that bus (the caller unrefs it), or null
    // with a reason.
    static GDBusConnection* Connect(bool bSystem, std::string& strError);

private:
    static int CallTimeoutMs();
    static void OnSignal(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* pParameters,
                         void* pUser);

    GDBusConnection* m_pSession = nullptr;
    GDBusConnection* m_pSystem = nullptr;
    std::string m_strSessionError;
    std::string m_strSystemError;
    bool m_bDisplayInhibited = false;
    unsigned m_nScreenSaverCookie = 0;
    int m_fdSleepLock = -1;
    unsigned m_nSleepSubscription = 0;
    std::function<void(bool)> m_fnSleep;
};
