#pragma once
// A private D-Bus for tests: a "dbus-daemon --session" of the test's own that
// stands in for both the session and the system bus (the environment points
// both addresses at it), with stand-ins for the desktop's screen-saver
// service and for logind served on a thread of their own. Header-only: only
// the tests that use it link GIO.
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"

namespace tvtest {

// Starts the daemon and points DBUS_SESSION_BUS_ADDRESS and
// DBUS_SYSTEM_BUS_ADDRESS at it; puts the environment back when it goes.
class CPrivateBus {
public:
    CPrivateBus()
    {
        for (const char* psz : {"DBUS_SESSION_BUS_ADDRESS", "DBUS_SYSTEM_BUS_ADDRESS"}) {
            const char* pszOld = std::getenv(psz);
            m_aOld.emplace_back(psz, pszOld ? pszOld : "", pszOld != nullptr);
        }
        if (!m_daemon.Start({"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"})) return;
        const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (m_daemon.Lines().empty() && !m_daemon.AtEnd() && std::chrono::steady_clock::now() < tEnd) {
            m_daemon.ReadAvailable();
            if (m_daemon.Lines().empty()) std::this_thread::yield();
        }
        if (m_daemon.Lines().empty()) return;
        m_strAddress = m_daemon.Lines().front();
        setenv("DBUS_SESSION_BUS_ADDRESS", m_strAddress.c_str(), 1);
        setenv("DBUS_SYSTEM_BUS_ADDRESS", m_strAddress.c_str(), 1);
    }
    ~CPrivateBus()
    {
        for (const auto& [strName, strValue, bSet] : m_aOld) {
            if (bSet)
                setenv(strName.c_str(), strValue.c_str(), 1);
            else
                unsetenv(strName.c_str());
        }
        m_daemon.Stop();
    }
    // Empty when the daemon did not start.
    const std::string& GetAddress() const { return m_strAddress; }

private:
    CChildProcess m_daemon;
    std::string m_strAddress;
    std::vector<std::tuple<std::string, std::string, bool>> m_aOld;
};

// The screen saver (Inhibit / UnInhibit) and logind (Inhibit handing out a
// lock descriptor, the PrepareForSleep signal) on the private bus.
class CFakePowerServices {
public:
    explicit CFakePowerServices(const std::string& strAddress)
    {
        std::promise<bool> ready;
        std::future<bool> bReady = ready.get_future();
        m_thread = std::thread([this, strAddress, &ready] { Run(strAddress, ready); });
        m_bReady = bReady.get();
    }
    ~CFakePowerServices()
    {
        // Quit from inside the loop, so a quit can never come before it runs.
        if (m_pContext)
            g_main_context_invoke(
                m_pContext,
                [](gpointer p) -> gboolean {
                    g_main_loop_quit(static_cast<GMainLoop*>(p));
                    return G_SOURCE_REMOVE;
                },
                m_pLoop);
        if (m_thread.joinable()) m_thread.join();
        std::lock_guard lock(m_cs);
        for (int fd : m_afdLocks)
            close(fd);
    }
    bool IsReady() const { return m_bReady; }

    // Screen-saver inhibits taken and not yet released.
    int GetScreenSaverInhibits() const { return m_nInhibits - m_nUnInhibits; }
    int GetScreenSaverCalls() const { return m_nInhibits + m_nUnInhibits; }
    // Sleep locks handed out, and how many of them the client still holds
    // open.
    int GetSleepLocksGiven() const
    {
        std::lock_guard lock(m_cs);
        return static_cast<int>(m_afdLocks.size());
    }
    int GetSleepLocksHeld() const
    {
        std::lock_guard lock(m_cs);
        int n = 0;
        for (int fd : m_afdLocks) {
            pollfd p{fd, 0, 0};
            n += (poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR))) ? 0 : 1;
        }
        return n;
    }
    // logind's PrepareForSleep(bSuspending).
    void EmitPrepareForSleep(bool bSuspending)
    {
        g_dbus_connection_emit_signal(m_pConnection, nullptr, "/org/freedesktop/login1",
                                      "org.freedesktop.login1.Manager", "PrepareForSleep",
                                      g_variant_new("(b)", bSuspending), nullptr);
        g_dbus_connection_flush_sync(m_pConnection, nullptr, nullptr);
    }

private:
    static constexpr const char* kXml =
        "<node>"
        " <interface name='org.freedesktop.ScreenSaver'>"
        "  <method name='Inhibit'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
        "   <arg type='u' direction='out'/></method>"
        "  <method name='UnInhibit'><arg type='u' direction='in'/></method>"
        " </interface>"
        " <interface name='org.freedesktop.login1.Manager'>"
        "  <method name='Inhibit'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
        "   <arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='h' direction='out'/></method>"
        "  <signal name='PrepareForSleep'><arg type='b'/></signal>"
        " </interface>"
        "</node>";

    static void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar* pszInterface, const gchar* pszMethod,
                       GVariant*, GDBusMethodInvocation* pInvocation, gpointer pUser)
    {
        auto* pThis = static_cast<CFakePowerServices*>(pUser);
        const std::string strInterface = pszInterface, strMethod = pszMethod;
        if (strInterface == "org.freedesktop.ScreenSaver" && strMethod == "Inhibit") {
            ++pThis->m_nInhibits;
            g_dbus_method_invocation_return_value(pInvocation, g_variant_new("(u)", 4242u));
        } else if (strInterface == "org.freedesktop.ScreenSaver") {
            ++pThis->m_nUnInhibits;
            g_dbus_method_invocation_return_value(pInvocation, nullptr);
        } else {
            int afd[2];
            if (pipe(afd) != 0) {
                g_dbus_method_invocation_return_dbus_error(pInvocation, "org.freedesktop.DBus.Error.Failed", "pipe");
                return;
            }
            GUnixFDList* pList = g_unix_fd_list_new_from_array(&afd[1], 1); // takes the write end
            {
                std::lock_guard lock(pThis->m_cs);
                pThis->m_afdLocks.push_back(afd[0]);
            }
            g_dbus_method_invocation_return_value_with_unix_fd_list(pInvocation, g_variant_new("(h)", 0), pList);
            g_object_unref(pList);
        }
    }

    void Run(const std::string& strAddress, std::promise<bool>& ready)
    {
        GMainContext* pContext = g_main_context_new();
        g_main_context_push_thread_default(pContext);
        m_pLoop = g_main_loop_new(pContext, FALSE);
        m_pContext = pContext;
        bool bOk = false;
        m_pConnection = g_dbus_connection_new_for_address_sync(
            strAddress.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        GDBusNodeInfo* pInfo = g_dbus_node_info_new_for_xml(kXml, nullptr);
        if (m_pConnection && pInfo) {
            static const GDBusInterfaceVTable vtable = {&CFakePowerServices::OnCall, nullptr, nullptr, {}};
            bOk = g_dbus_connection_register_object(m_pConnection, "/org/freedesktop/ScreenSaver", pInfo->interfaces[0],
                                                    &vtable, this, nullptr, nullptr) > 0 &&
                  g_dbus_connection_register_object(m_pConnection, "/org/freedesktop/login1", pInfo->interfaces[1],
                                                    &vtable, this, nullptr, nullptr) > 0;
            for (const char* pszName : {"org.freedesktop.ScreenSaver", "org.freedesktop.login1"}) {
                GVariant* pReply = g_dbus_connection_call_sync(
                    m_pConnection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                    "RequestName", g_variant_new("(su)", pszName, 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
                    5000, nullptr, nullptr);
                guint32 nResult = 0;
                if (pReply) {
                    g_variant_get(pReply, "(u)", &nResult);
                    g_variant_unref(pReply);
                }
                bOk = bOk && nResult == 1; // primary owner
            }
        }
        ready.set_value(bOk);
        g_main_loop_run(m_pLoop);
        if (pInfo) g_dbus_node_info_unref(pInfo);
        if (m_pConnection) {
            g_dbus_connection_close_sync(m_pConnection, nullptr, nullptr);
            g_object_unref(m_pConnection);
        }
        g_main_loop_unref(m_pLoop);
        g_main_context_pop_thread_default(pContext);
        g_main_context_unref(pContext);
    }

    std::thread m_thread;
    GMainLoop* m_pLoop = nullptr;
    GMainContext* m_pContext = nullptr;
    GDBusConnection* m_pConnection = nullptr;
    bool m_bReady = false;
    std::atomic<int> m_nInhibits{0};
    std::atomic<int> m_nUnInhibits{0};
    mutable std::mutex m_cs;
    std::vector<int> m_afdLocks;
};

} // namespace tvtest
