#pragma once
// Many clients of one tracking-server socket at once, as a hostile or busy
// local program would open them: plain non-blocking sockets without an event
// loop, each sending its connect message with the connection and keeping
// the first byte of the answer. And the CPU time a process has used.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/TestSupport.h"
#include "support/Waits.h"

namespace tvtest {

class CRawDDEClients {
public:
    // What a client got back: the first byte of the answer, or one of these.
    static constexpr int kClosed = -1;  // closed (or reset) with no answer
    static constexpr int kNothing = -2; // nothing yet

    explicit CRawDDEClients(std::filesystem::path socket) : m_socket(std::move(socket)) {}
    ~CRawDDEClients();
    CRawDDEClients(const CRawDDEClients&) = delete;
    CRawDDEClients& operator=(const CRawDDEClients&) = delete;

    // Opens nCount clients, each sending strConnect (a connect message, or
    // nothing when empty) as soon as it is connected. A connect the listening queue turns away
    // (EAGAIN) is tried again until tConnect has passed since the first.
    // With waitEach above zero, each waits up to that long for its answer
    // before the next, as a client's connect call does, or until
    // fnStopWaiting (when given) holds: the server said it takes no more
    // clients. Once one had none, the rest do not wait. Returns the clients
    // connected.
    int Open(int nCount, const std::string& strConnect, std::chrono::milliseconds waitEach,
             std::chrono::milliseconds tConnect = kMustCome, const std::function<bool()>& fnStopWaiting = nullptr);
    // Sends the bytes on every client that has no answer yet.
    void SendUnanswered(const std::string& strBytes);
    // Waits until every client (or nEnough of them) has its answer, or the
    // time has passed (kMustCome for answers that must come; a shorter time
    // only as the window of a measure).
    void WaitForAnswers(std::chrono::milliseconds timeout, int nEnough = -1);
    // Clients whose answer is nAnswer (a byte, kClosed or kNothing).
    int Count(int nAnswer) const;
    int Connected() const { return static_cast<int>(m_aClients.size()); }
    // Clients whose answer is nAnswer and whose socket the server closed
    // after it (each waited for up to the timeout).
    int CountClosedAfter(int nAnswer, std::chrono::milliseconds timeout);
    // Closes the first client whose answer is nAnswer; false when none.
    bool CloseOne(int nAnswer);
    // From a thread of its own, until StopTalking (or the end of this
    // object): sends strMessage without pause on every client whose answer
    // is nAnswer, reading whatever comes back.
    void StartTalking(int nAnswer, const std::string& strMessage);
    void StopTalking();
    // Bytes the talking clients have read back so far.
    long long BytesBack() const { return m_nBytesBack; }

private:
    struct SClient {
        int fd;
        int nAnswer;
    };
    void ReadAnswer(SClient& client);

    std::filesystem::path m_socket;
    std::vector<SClient> m_aClients;
    std::atomic<bool> m_bTalk{false};
    std::atomic<long long> m_nBytesBack{0};
    std::thread m_talker;
};

// User plus system CPU time of a process (all its threads), in seconds, or
// a negative value when it cannot be read.
double ProcessCpuSeconds(pid_t pid);


// The sanitizer build cannot watch a process that runs out of descriptors:
// its check of an object's dynamic type reads the object through a pipe of
// its own and, without a descriptor for one, reports a sound object as
// broken (and its reports want descriptors too).
inline constexpr bool kSanitizersNeedDescriptors = kUnderAddressSanitizer;

} // namespace tvtest
