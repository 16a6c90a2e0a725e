/*
 * Implements CPowerBus over GDBus. The constructor opens a private connection to each bus and,
 * when one fails, keeps the reason, which later calls report. KeepDisplayOn holds the cookie that
 * the screen saver's Inhibit returns; KeepSystemAwake holds the descriptor that logind passes back
 * in a descriptor list; WatchSleep subscribes once and routes PrepareForSleep through the static
 * OnSignal to the stored callback. The Keep calls return at once when the state already matches,
 * so repeating one sends nothing. Every blocking call waits CallTimeoutMs, which tests can change
 * through a process-wide atomic.
 */
#include "platform/power/PowerBus.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>

namespace {

// The name both services are given as the holder of the inhibit.
constexpr const char* kAppName = "Terravane";
// Atomic so a test can set it from any thread; 0 or less means kCallTimeoutMs.
std::atomic<int> g_nCallTimeoutMsForTests{0};

// Frees pError, so the caller must not touch it afterwards. A null pError gives pszWhat alone;
// otherwise the result is "pszWhat: message".
std::string TakeError(GError* pError, const char* pszWhat)
{
    std::string str = pszWhat;
    if (pError) {
        str += ": ";
        str += pError->message;
        g_error_free(pError);
    }
    return str;
}

// A null pstrError means the caller does not want the reason.
void SetError(std::string* pstrError, const std::string& str)
{
    if (pstrError) *pstrError = str;
}

} // namespace

void CPowerBus::SetCallTimeoutForTests(int nMs)
{
    g_nCallTimeoutMsForTests = nMs;
}

// For example, after SetCallTimeoutForTests(10000) this gives 10000, and after
// SetCallTimeoutForTests(0) it gives 3000.
int CPowerBus::CallTimeoutMs()
{
    const int nMs = g_nCallTimeoutMsForTests;
    return nMs > 0 ? nMs : kCallTimeoutMs;
}

// The environment comes first, and an empty variable counts as unset. Passing ec keeps filesystem
// errors from throwing, so a path that cannot be checked counts as absent.
std::string CPowerBus::FindBusAddress(bool bSystem)
{
    const char* pszAddress = std::getenv(bSystem ? "DBUS_SYSTEM_BUS_ADDRESS" : "DBUS_SESSION_BUS_ADDRESS");
    if (pszAddress && *pszAddress) return pszAddress;
    std::error_code ec;
    if (bSystem) {
        for (const char* pszSocket : {"/run/dbus/system_bus_socket", "/var/run/dbus/system_bus_socket"})
            if (std::filesystem::exists(pszSocket, ec)) return std::string("unix:path=") + pszSocket;
        return {};
    }
    // The per-user bus of a systemd session; never an autolaunched one.
    const char* pszRuntime = std::getenv("XDG_RUNTIME_DIR");
    if (pszRuntime && *pszRuntime) {
        const std::filesystem::path socket = std::filesystem::path(pszRuntime) / "bus";
        // is_socket rather than exists, so a stale file left at that path is not taken for a bus.
        if (std::filesystem::is_socket(socket, ec)) return "unix:path=" + socket.string();
    }
    return {};
}

GDBusConnection* CPowerBus::Connect(bool bSystem, std::string& strError)
{
    const std::string strAddress = FindBusAddress(bSystem);
    if (strAddress.empty()) {
        strError = bSystem ? "No system bus" : "No session bus";
        return nullptr;
    }
    GError* pError = nullptr;
    // AUTHENTICATION_CLIENT authenticates to the bus, and MESSAGE_BUS_CONNECTION registers with it
    // as a bus client, so the private connection can call services and receive signals.
    GDBusConnection* pConnection = g_dbus_connection_new_for_address_sync(
        strAddress.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &pError);
    if (!pConnection) {
        strError =
            TakeError(pError, bSystem ? "The system bus cannot be reached" : "The session bus cannot be reached");
        return nullptr;
    }
    // Losing the bus must not end the program; later calls then fail with a reason instead.
    g_dbus_connection_set_exit_on_close(pConnection, FALSE);
    return pConnection;
}

// The two buses are independent: a failure leaves that pointer null and its text in the matching
// error string.
CPowerBus::CPowerBus()
{
    m_pSession = Connect(false, m_strSessionError);
    m_pSystem = Connect(true, m_strSystemError);
}

CPowerBus::~CPowerBus()
{
    // The inhibits are released while the connections are still open; only after that are the
    // subscription and the connections dropped.
    KeepDisplayOn(false);
    KeepSystemAwake(false);
    if (m_nSleepSubscription && m_pSystem) g_dbus_connection_signal_unsubscribe(m_pSystem, m_nSleepSubscription);
    for (GDBusConnection* pConnection : {m_pSession, m_pSystem}) {
        if (!pConnection) continue;
        g_dbus_connection_close_sync(pConnection, nullptr, nullptr);
        g_object_unref(pConnection);
    }
}

bool CPowerBus::KeepDisplayOn(bool bOn, std::string* pstrError)
{
    // This also makes releasing with no session bus succeed when nothing is held.
    if (bOn == m_bDisplayInhibited) return true;
    if (!m_pSession) {
        SetError(pstrError, m_strSessionError);
        return false;
    }
    GError* pError = nullptr;
    GVariant* pReply = nullptr;
    if (bOn) {
        pReply = g_dbus_connection_call_sync(
            m_pSession, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
            "Inhibit", g_variant_new("(ss)", kAppName, "Keeping the map on the screen"), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, CallTimeoutMs(), nullptr, &pError);
        if (!pReply) {
            SetError(pstrError, TakeError(pError, "The screen saver cannot be held off"));
            return false;
        }
        // The cookie is kept for UnInhibit. In both branches the reply is released at the end.
        g_variant_get(pReply, "(u)", &m_nScreenSaverCookie);
        m_bDisplayInhibited = true;
    } else {
        pReply = g_dbus_connection_call_sync(m_pSession, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                             "org.freedesktop.ScreenSaver", "UnInhibit",
                                             g_variant_new("(u)", m_nScreenSaverCookie), nullptr,
                                             G_DBUS_CALL_FLAGS_NONE, CallTimeoutMs(), nullptr, &pError);
        // The inhibit is gone either way: the service also drops it when
        // this connection closes.
        m_bDisplayInhibited = false;
        m_nScreenSaverCookie = 0;
        if (!pReply) {
            SetError(pstrError, TakeError(pError, "The screen saver's inhibit was not released"));
            return false;
        }
    }
    g_variant_unref(pReply);
    return true;
}

bool CPowerBus::KeepSystemAwake(bool bAwake, std::string* pstrError)
{
    // The same short cut as KeepDisplayOn: asking for the current state sends nothing.
    if (bAwake == IsSystemKeptAwake()) return true;
    if (!bAwake) {
        // Releasing needs no bus call, so it works even without a system bus.
        close(m_fdSleepLock); // closing the descriptor releases the lock
        m_fdSleepLock = -1;
        return true;
    }
    if (!m_pSystem) {
        SetError(pstrError, m_strSystemError);
        return false;
    }
    GError* pError = nullptr;
    GUnixFDList* pFds = nullptr;
    // The reply's "h" is an index into the returned descriptor list, not the descriptor itself.
    GVariant* pReply = g_dbus_connection_call_with_unix_fd_list_sync(
        m_pSystem, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "Inhibit",
        g_variant_new("(ssss)", "sleep:idle", kAppName, "Keeping the computer awake", "block"), G_VARIANT_TYPE("(h)"),
        G_DBUS_CALL_FLAGS_NONE, CallTimeoutMs(), nullptr, &pFds, nullptr, &pError);
    if (!pReply) {
        SetError(pstrError, TakeError(pError, "Sleep cannot be held off"));
        return false;
    }
    gint32 nIndex = -1;
    g_variant_get(pReply, "(h)", &nIndex);
    g_variant_unref(pReply);
    int fd = -1;
    // The index is range-checked first. g_unix_fd_list_get returns a duplicate, so unreferencing
    // the list closes only its own copy while fd stays open.
    if (pFds && nIndex >= 0 && nIndex < g_unix_fd_list_get_length(pFds)) fd = g_unix_fd_list_get(pFds, nIndex, &pError);
    if (pFds) g_object_unref(pFds);
    if (fd < 0) {
        SetError(pstrError, TakeError(pError, "Sleep cannot be held off: no lock came back"));
        return false;
    }
    m_fdSleepLock = fd;
    return true;
}

void CPowerBus::OnSignal(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* pVariant,
                         void* pUser)
{
    // pUser is the this pointer given to the subscription. The signal's sender and path are
    // already filtered by that subscription.
    auto* pThis = static_cast<CPowerBus*>(pUser);
    if (!pThis->m_fnSleep || !g_variant_is_of_type(pVariant, G_VARIANT_TYPE("(b)")))
        return; // a malformed signal is ignored
    gboolean bStart = FALSE;
    g_variant_get(pVariant, "(b)", &bStart);
    pThis->m_fnSleep(bStart != FALSE);
}

bool CPowerBus::WatchSleep(std::function<void(bool)> fnSleep, std::string* pstrError)
{
    if (!m_pSystem) {
        SetError(pstrError, m_strSystemError);
        return false;
    }
    // A later call replaces the callback but keeps the single subscription.
    m_fnSleep = std::move(fnSleep);
    // A subscription id of 0 means none yet, because GDBus never returns 0 for a subscription.
    if (!m_nSleepSubscription)
        m_nSleepSubscription = g_dbus_connection_signal_subscribe(
            m_pSystem, "org.freedesktop.login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
            "/org/freedesktop/login1", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &CPowerBus::OnSignal, this, nullptr);
    return true;
}
