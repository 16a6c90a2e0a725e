// A scripted DDE client for the tracking-server tests, run as a separate
// process (the IPC calls wait for the server, which runs in the test):
//
//   dde_test_peer SERVICE TOPIC ITEM advise N   start an advise loop, report N updates
//   dde_test_peer SERVICE TOPIC ITEM request    request the item once
//   dde_test_peer SERVICE TOPIC ITEM poke TEXT  poke TEXT, report the acknowledgement
//   dde_test_peer serve FORMAT TEXT [OPTION...] a tracking server (interface 1 or 2)
//                                               publishing TEXT every 100 ms; options:
//                                               refuse-advise: refuse every advise loop,
//                                               nofile=N: a descriptor limit of N,
//                                               log: report the server's log lines
//   dde_test_peer wxrequest SERVICE TOPIC ITEM  request the item through wxWidgets' own
//                                               IPC client
//   dde_test_peer rawsend SERVICE HEX           send the bytes to the service's socket,
//                                               report what comes back until it closes
//   dde_test_peer rawserve SERVICE HEX...       listen on the service's socket, take one
//                                               client and send the Nth bytes after its
//                                               Nth message
//
// It reports one line per event on standard output: "CONNECTFAIL <why>",
// "ADVISING", "ADVISEFAIL", "DATA <size> <format> <hex bytes>",
// "REPLY <size> <hex bytes>", "NOREPLY", "ACK", "NAK", "DISCONNECTED <why>",
// "SERVING", "LOG <line>", "SENT", "RECEIVED <hex bytes>", "CLOSED". It ends after its
// script, when the other side goes away, or once what it waits for has not
// come within the tests' shared limit (tvtest::kMustCome); a server when it is
// stopped or when the test that reads its output has gone.
#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/ipc.h>

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/dde/gui/DDEClient.h"
#include "platform/dde/gui/TrackingServer.h"
#include "../Waits.h" // the tests' shared limit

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

// Whether no one reads the standard output any more (a pipe whose reading
// end is closed).
bool OutputClosed()
{
    pollfd pfd{STDOUT_FILENO, 0, 0};
    return ::poll(&pfd, 1, 0) == 1 && (pfd.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
}

// A conversation that refuses every advise loop.
class CRefusingConnection : public CDDEConnection {
public:
    using CDDEConnection::CDDEConnection;
    bool OnStartAdvise(const std::string&, const std::string&) override { return false; }
};

class CRefusingServer : public CDDEServer {
public:
    using CDDEServer::CDDEServer;
    CDDEConnection* OnAcceptConnection(const std::string&) override { return new CRefusingConnection(this); }
};
std::string FromHex(const char* psz)
{
    std::string str;
    for (std::size_t i = 0; psz[i] && psz[i + 1]; i += 2)
        str.push_back(static_cast<char>(std::stoi(std::string(psz + i, 2), nullptr, 16)));
    return str;
}

sockaddr_un SocketAddress(const char* pszService)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, GetDDESocketPath(pszService).c_str(), sizeof addr.sun_path - 1);
    return addr;
}

bool SendAll(int fd, const std::string& str)
{
    return ::send(fd, str.data(), str.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(str.size());
}

// Reports what arrives on fd ("RECEIVED <hex>") until the other side closes
// ("CLOSED") or the shared limit passes; nAfterReads > 0 returns after that
// many reads.
void ReportUntilClosed(int fd, int nAfterReads = 0)
{
    const auto tEnd = std::chrono::steady_clock::now() + tvtest::kMustCome;
    int nReads = 0;
    while (std::chrono::steady_clock::now() < tEnd) {
        pollfd pfd{fd, POLLIN, 0};
        if (::poll(&pfd, 1, 100) <= 0) continue;
        char buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            Report("CLOSED");
            return;
        }
        Report("RECEIVED " + Hex(buf, static_cast<std::size_t>(n)));
        if (nAfterReads > 0 && ++nReads >= nAfterReads) return;
    }
}

// A client that sends raw bytes.
int RawSend(const char* pszService, const char* pszHex)
{
    const sockaddr_un addr = SocketAddress(pszService);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        Report("CONNECTFAIL connect");
        return 0;
    }
    if (!SendAll(fd, FromHex(pszHex))) return 6;
    Report("SENT");
    ReportUntilClosed(fd);
    ::close(fd);
    return 0;
}

// A server that answers one client's messages with raw bytes.
int RawServe(const char* pszService, char** apszHex, int nHex)
{
    if (!MakeDDESocketFolder()) return 4;
    const sockaddr_un addr = SocketAddress(pszService);
    ::unlink(addr.sun_path);
    const int fdListen = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::bind(fdListen, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fdListen, 4) != 0)
        return 5;
    Report("SERVING");
    pollfd pfdListen{fdListen, POLLIN, 0};
    if (::poll(&pfdListen, 1, tvtest::kMustComeMs) <= 0) return 7;
    const int fd = ::accept(fdListen, nullptr, nullptr);
    for (int i = 0; i < nHex; ++i) {
        pollfd pfd{fd, POLLIN, 0};
        char buf[4096];
        if (::poll(&pfd, 1, tvtest::kMustComeMs) <= 0 || ::recv(fd, buf, sizeof buf, 0) <= 0) break;
        if (!SendAll(fd, FromHex(apszHex[i]))) break;
        Report("SENT");
    }
    ReportUntilClosed(fd);
    ::close(fd);
    ::close(fdListen);
    ::unlink(addr.sun_path);
    return 0;
}

// wxWidgets' own client: the link keeps its messages.
int WxRequest(const char* pszService, const char* pszTopic, const char* pszItem)
{
    wxTCPClient client;
    wxConnectionBase* pConn = client.MakeConnection("localhost", GetDDESocketPath(pszService).string(), pszTopic);
    if (!pConn) {
        Report("CONNECTFAIL wx");
        return 0;
    }
    size_t nSize = 0;
    const void* p = pConn->Request(pszItem, &nSize, wxIPC_TEXT);
    Report(p ? "REPLY " + std::to_string(nSize) + " " + Hex(static_cast<const char*>(p), nSize)
             : std::string("NOREPLY"));
    pConn->Disconnect();
    delete pConn;
    return 0;
}

} // namespace

int Serve(wxEventLoopBase& loop, int nFormat, const char* pszText, bool bRefuseAdvise, bool bLog)
{
    CDDEInstance instance;
    if (bLog) instance.m_fnLog = [](const std::string& strLine) { Report("LOG " + strLine); };
    if (!instance.Initialize()) return 4;
    std::unique_ptr<CDDEServer> pServer =
        bRefuseAdvise ? std::make_unique<CRefusingServer>(instance) : std::make_unique<CDDEServer>(instance);
    CDDEServer& server = *pServer;
    int nMode = 0;
    SwitchTrackerService(server, nMode, nFormat);
    if (!server.IsRegistered(nFormat == 1 ? kNovaService : kOrbitronService)) return 5;
    Report("SERVING");
    // Until it is stopped, or the test that reads its output has gone (the
    // pipe's reading end closed): a time would end a slow test's server.
    auto tNext = std::chrono::steady_clock::now();
    while (!OutputClosed()) {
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
    if (argc >= 4 && std::strcmp(argv[1], "serve") == 0) {
        bool bRefuseAdvise = false;
        bool bLog = false;
        for (int i = 4; i < argc; ++i) {
            const std::string strOption = argv[i];
            if (strOption == "refuse-advise") {
                bRefuseAdvise = true;
            } else if (strOption == "log") {
                bLog = true;
            } else if (strOption.rfind("nofile=", 0) == 0) {
                const rlimit limit{std::stoul(strOption.substr(7)), std::stoul(strOption.substr(7))};
                if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return 8;
            } else {
                return 2;
            }
        }
        wxInitializer init;
        if (!init.IsOk()) return 3;
        std::unique_ptr<wxEventLoopBase> pLoop(wxAppConsole::GetInstance()->GetTraits()->CreateEventLoop());
        wxEventLoopActivator activate(pLoop.get());
        return Serve(*pLoop, std::atoi(argv[2]), argv[3], bRefuseAdvise, bLog);
    }
    if (argc == 4 && std::strcmp(argv[1], "rawsend") == 0) return RawSend(argv[2], argv[3]);
    if (argc >= 3 && std::strcmp(argv[1], "rawserve") == 0) return RawServe(argv[2], argv + 3, argc - 3);
    if (argc == 5 && std::strcmp(argv[1], "wxrequest") == 0) {
        wxInitializer init;
        if (!init.IsOk()) return 3;
        return WxRequest(argv[2], argv[3], argv[4]);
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
        Report("DISCONNECTED " + client.GetLastError());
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
    const auto tEnd = std::chrono::steady_clock::now() + tvtest::kMustCome;
    while (!bDone && std::chrono::steady_clock::now() < tEnd) {
        pLoop->DispatchTimeout(50);
        wxAppConsole::GetInstance()->ProcessPendingEvents();
    }
    return 0;
}
