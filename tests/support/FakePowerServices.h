#pragma once
// Stand-ins for the desktop's screen-saver service and for logind on the
// test's private bus (support/FakeBusService.h). Header-only: only the tests
// that use it link GIO.
#include <gio/gunixfdlist.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/power/PowerBus.h"
#include "support/FakeBusService.h"
#include "support/Waits.h"

namespace tvtest {

// The screen saver (Inhibit / UnInhibit) and logind (Inhibit handing out a
// lock descriptor, the PrepareForSleep signal) on the private bus.
//
// They answer as soon as the machine lets their thread run: while they are
// there, the program's calls (CPowerBus) wait for an answer as long as for
// anything that must come, not the program's own few seconds.
class CFakePowerServices : public CFakeBusService {
public:
    explicit CFakePowerServices(const std::string& strAddress)
    {
        CPowerBus::SetCallTimeoutForTests(kMustComeMs);
        Start(strAddress, kXml, {{"/org/freedesktop/ScreenSaver", 0}, {"/org/freedesktop/login1", 1}},
              {"org.freedesktop.ScreenSaver", "org.freedesktop.login1"});
    }
    ~CFakePowerServices() override
    {
        Stop();
        CPowerBus::SetCallTimeoutForTests(0);
        std::lock_guard lock(m_cs);
        for (int fd : m_afdLocks)
            close(fd);
    }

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

    void OnCall(const std::string& strInterface, const std::string& strMethod, GVariant*,
                GDBusMethodInvocation* pInvocation) override
    {
        if (strInterface == "org.freedesktop.ScreenSaver" && strMethod == "Inhibit") {
            ++m_nInhibits;
            g_dbus_method_invocation_return_value(pInvocation, g_variant_new("(u)", 4242u));
        } else if (strInterface == "org.freedesktop.ScreenSaver") {
            ++m_nUnInhibits;
            g_dbus_method_invocation_return_value(pInvocation, nullptr);
        } else {
            int afd[2];
            if (pipe(afd) != 0) {
                g_dbus_method_invocation_return_dbus_error(pInvocation, "org.freedesktop.DBus.Error.Failed", "pipe");
                return;
            }
            GUnixFDList* pList = g_unix_fd_list_new_from_array(&afd[1], 1); // takes the write end
            {
                std::lock_guard lock(m_cs);
                m_afdLocks.push_back(afd[0]);
            }
            g_dbus_method_invocation_return_value_with_unix_fd_list(pInvocation, g_variant_new("(h)", 0), pList);
            g_object_unref(pList);
        }
    }

    std::atomic<int> m_nInhibits{0};
    std::atomic<int> m_nUnInhibits{0};
    mutable std::mutex m_cs;
    std::vector<int> m_afdLocks;
};

} // namespace tvtest
