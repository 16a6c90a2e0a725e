#pragma once
// A private D-Bus for tests: a "dbus-daemon --session" of the test's own that
// stands in for both the session and the system bus (the environment points
// both addresses at it), and a base for stand-in services on it, served on a
// thread of their own. Header-only: only the tests that use it link GIO.
#include <gio/gio.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "support/ChildProcess.h"
#include "support/Waits.h"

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
        // Its address, the first line it writes.
        WaitUntil([&] {
            m_daemon.ReadAvailable();
            return !m_daemon.Lines().empty() || m_daemon.AtEnd();
        });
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

// Stand-in services on the private bus: the interfaces of an introspection
// XML registered at their object paths and the bus names owned, served on a
// thread of its own; every method call goes to OnCall (on that thread).
class CFakeBusService {
public:
    // An object path and the index of its interface in the XML.
    struct SObject {
        const char* pszPath;
        int nInterface;
    };

    virtual ~CFakeBusService() { Stop(); }
    // True once the objects are registered and the names owned.
    bool IsReady() const { return m_bReady; }

protected:
    // Returns once the service is ready or failed to get so (IsReady).
    void Start(const std::string& strAddress, const char* pszXml, std::vector<SObject> aObjects,
               std::vector<std::string> astrNames)
    {
        std::promise<bool> ready;
        std::future<bool> bReady = ready.get_future();
        m_thread = std::thread([&] { Run(strAddress, pszXml, aObjects, astrNames, ready); });
        m_bReady = bReady.get();
    }
    // Ends the loop and joins the thread; a derived class calls it first in
    // its destructor, so no call reaches it half destroyed.
    void Stop()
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
        m_pContext = nullptr;
    }
    virtual void OnCall(const std::string& strInterface, const std::string& strMethod, GVariant* pParameters,
                        GDBusMethodInvocation* pInvocation) = 0;

    GDBusConnection* m_pConnection = nullptr;

private:
    static void OnMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar* pszInterface,
                             const gchar* pszMethod, GVariant* pParameters, GDBusMethodInvocation* pInvocation,
                             gpointer pUser)
    {
        static_cast<CFakeBusService*>(pUser)->OnCall(pszInterface, pszMethod, pParameters, pInvocation);
    }

    void Run(const std::string& strAddress, const char* pszXml, const std::vector<SObject>& aObjects,
             const std::vector<std::string>& astrNames, std::promise<bool>& ready)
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
        GDBusNodeInfo* pInfo = g_dbus_node_info_new_for_xml(pszXml, nullptr);
        if (m_pConnection && pInfo) {
            static const GDBusInterfaceVTable vtable = {&CFakeBusService::OnMethodCall, nullptr, nullptr, {}};
            bOk = true;
            for (const SObject& object : aObjects)
                bOk = bOk && g_dbus_connection_register_object(m_pConnection, object.pszPath,
                                                               pInfo->interfaces[object.nInterface], &vtable, this,
                                                               nullptr, nullptr) > 0;
            for (const std::string& strName : astrNames) {
                GVariant* pReply = g_dbus_connection_call_sync(
                    m_pConnection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                    "RequestName", g_variant_new("(su)", strName.c_str(), 4u), G_VARIANT_TYPE("(u)"),
                    G_DBUS_CALL_FLAGS_NONE, kMustComeMs, nullptr, nullptr);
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
    bool m_bReady = false;
};

} // namespace tvtest
