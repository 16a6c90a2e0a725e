// A scripted DDE client for the tracking-server tests, run as a separate
// process (the IPC calls wait for the server, which runs in the test):
//
//   dde_test_peer SERVICE TOPIC ITEM advise N   start an advise loop, report N updates
//   dde_test_peer SERVICE TOPIC ITEM request    request the item once
//   dde_test_peer SERVICE TOPIC ITEM poke TEXT  poke TEXT, report the acknowledgement
//   dde_test_peer serve FORMAT TEXT             a tracking server (interface 1 or 2)
//                                               publishing TEXT every 100 ms
//
// It reports one line per event on standard output: "CONNECTFAIL <why>",
// "ADVISING", "ADVISEFAIL", "DATA <size> <format> <hex bytes>",
// "REPLY <size> <hex bytes>", "NOREPLY", "ACK", "NAK", "DISCONNECTED",
// "SERVING". It ends after its script, when the server goes away, or after
// 30 s (a server after 60 s or when it is stopped).
#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/dde/gui/DDEClient.h"
#include "platform/dde/gui/TrackingServer.h"

namespace {

std::string Hex(const char* p, std::size_t n)
{
    std::string str;
    char buf[4];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(p[i]));
        str += buf;
    }
    return str;
}

void Report(const std::string& strLine)
{
    std::fputs((strLine + "\n").c_str(), stdout);
    std::fflush(stdout);
}

} // namespace

int Serve(wxEventLoopBase& loop, int nFormat, const char* pszText)
{
    CDDEInstance instance;
    if (!instance.Initialize()) return 4;
    CDDEServer server(instance);
    int nMode = 0;
    SwitchTrackerService(server, nMode, nFormat);
    if (!server.IsRegistered(nFormat == 1 ? kNovaService : kOrbitronService)) return 5;
    Report("SERVING");
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto tNext = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < tEnd) {
        if (std::chrono::steady_clock::now() >= tNext) {
            PublishTrackingText(instance, nFormat, pszText);
            tNext += std::chrono::milliseconds(100);
        }
        loop.DispatchTimeout(20);
        wxAppConsole::GetInstance()->ProcessPendingEvents();
    }
    return 0;
}

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "serve") == 0) {
        wxInitializer init;
        if (!init.IsOk()) return 3;
        std::unique_ptr<wxEventLoopBase> pLoop(wxAppConsole::GetInstance()->GetTraits()->CreateEventLoop());
        wxEventLoopActivator activate(pLoop.get());
        return Serve(*pLoop, std::atoi(argv[2]), argv[3]);
    }
    if (argc < 5) {
        std::fputs("usage: dde_test_peer SERVICE TOPIC ITEM advise N|request|poke TEXT\n", stderr);
        return 2;
    }
    wxInitializer init;
    if (!init.IsOk()) return 3;
    std::unique_ptr<wxEventLoopBase> pLoop(wxAppConsole::GetInstance()->GetTraits()->CreateEventLoop());
    wxEventLoopActivator activate(pLoop.get());

    const std::string strAction = argv[4];
    CDDEClient client;
    bool bDone = false;
    int nLeft = strAction == "advise" && argc > 5 ? std::atoi(argv[5]) : 0;
    client.m_fnAdvise = [&](const std::string&, const char* p, std::size_t n, int nFormat) {
        Report("DATA " + std::to_string(n) + " " + std::to_string(nFormat) + " " + Hex(p, n));
        if (--nLeft <= 0) bDone = true;
    };
    client.m_fnDisconnected = [&] {
        Report("DISCONNECTED");
        bDone = true;
    };
    std::string strError;
    if (!client.Connect(argv[1], argv[2], &strError)) {
        Report("CONNECTFAIL " + strError);
        return 0;
    }
    if (strAction == "request") {
        std::string strData;
        Report(client.Request(argv[3], &strData)
                   ? "REPLY " + std::to_string(strData.size()) + " " + Hex(strData.data(), strData.size())
                   : std::string("NOREPLY"));
        return 0;
    }
    if (strAction == "poke") {
        Report(client.Poke(argv[3], argc > 5 ? argv[5] : "") ? "ACK" : "NAK");
        return 0;
    }
    if (!client.StartAdvise(argv[3])) {
        Report("ADVISEFAIL");
        return 0;
    }
    Report("ADVISING");
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!bDone && std::chrono::steady_clock::now() < tEnd) {
        pLoop->DispatchTimeout(50);
        wxAppConsole::GetInstance()->ProcessPendingEvents();
    }
    return 0;
}
