#pragma once
// The worker-thread framework: a thread shell (CThinThread), a worker that
// serves one queue of numbered requests in order on its own thread
// (CBackgroundThreadBase) and the pooled request record (CBackgroundRequest).
// Workers never call the GUI: they answer through an IMessageTarget.
//
// Calling order: construct; SetLogTarget, SetThreadName, SetPriority; Start;
// queue requests at will; at shut-down queue the worker's last request,
// WaitForQueue(5000), Stop; destroy.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/MessageTarget.h"

// Request code every worker knows: a marker that does nothing (WaitForQueue).
constexpr int REQUEST_SYNC = 101;

// One queued request. Which parameters a code uses is the worker's business.
class CBackgroundRequest {
public:
    void Reset()
    {
        m_nFlag = 0;
        m_pReplyWnd = nullptr;
        m_nRequest = 0;
        m_nParam1 = 0;
        m_nParam2 = 0;
        m_strParam1.clear();
        m_strParam2.clear();
        m_strParam3.clear();
    }

    int m_nFlag = 0;
    IMessageTarget* m_pReplyWnd = nullptr; // where the answer goes; null for none
    int m_nRequest = 0;
    int m_nParam1 = 0;
    int m_nParam2 = 0;
    std::string m_strParam1;
    std::string m_strParam2;
    std::string m_strParam3;
};

// The thread shell: a wake event (auto-reset), a done event (manual reset,
// signalled while no thread runs), a stop flag and a running flag.
class CThinThread {
public:
    CThinThread() = default;
    virtual ~CThinThread();
    CThinThread(const CThinThread&) = delete;
    CThinThread& operator=(const CThinThread&) = delete;

    // False once the thread has finished with this object: the thread clears
    // it under the lock it marks itself done with, so a caller that sees
    // false may free the object.
    bool IsRunning() const
    {
        std::lock_guard lock(m_csEvents);
        return m_bRunning.load();
    }
    bool IsStopRequested() const { return m_bStop.load(); }

protected:
    virtual void OnThreadStart() {}
    virtual void OnThreadWake() {}
    virtual void OnThreadStop() {}
    // Called when an exception escapes one of the three above; the thread ends.
    virtual void OnThreadException(const char* pszWhat) {}

    void SetWakeEvent();
    // Waits for the wake event (and resets it); false on time-out.
    bool WaitForWake(std::chrono::milliseconds timeout);
    // Waits for the done event; true when the thread has ended.
    bool WaitUntilStopped(std::chrono::milliseconds timeout);
    // Starts the thread; false when the system could not create it.
    bool BeginThread();
    // After a successful wait for the done event: reaps the thread.
    void JoinThread();
    // Leaves a thread that did not end running on its own.
    void AbandonThread();

    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bRunning{false};

private:
    static void ThreadProc(CThinThread* pThread);

    mutable std::mutex m_csEvents;
    std::condition_variable m_cvEvents;
    bool m_bWake = false;
    bool m_bDone = true;
    std::thread m_thread;
};

class CBackgroundThreadBase : public CThinThread {
public:
    CBackgroundThreadBase() = default;
    ~CBackgroundThreadBase() override;

    // Where log lines go: posted to pTarget as nMsg with the thread name and
    // the text; a null target posts nothing.
    void SetLogTarget(IMessageTarget* pTarget, unsigned nMsg)
    {
        m_pLogWnd = pTarget;
        m_nLogMessage = nMsg;
    }
    void SetThreadName(std::string strName) { m_strThreadName = std::move(strName); }
    const std::string& GetThreadName() const { return m_strThreadName; }
    // A Windows-style relative priority: 2 highest .. -2 lowest, -15 idle.
    void SetPriority(int nPriority) { m_nPriority = nPriority; }
    int GetPriority() const { return m_nPriority; }
    void SetDebugTrace(bool bTrace) { m_bDebugTrace = bTrace; }

    // Starts the thread (up to ten attempts, 250 ms apart); false when none
    // succeeded.
    bool Start();
    // Sets the stop flag, wakes the thread and waits up to 5 s for it to end.
    // A thread is never killed: one that does not end in time is reported in
    // the log, left running, and false is returned. Safe to call twice.
    bool Stop(std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

    // A reset record from the pool (or a new one) with its request code set.
    // The caller fills it and queues it with QueueRequest.
    CBackgroundRequest* AllocRequest(int nRequest);
    // Appends the record to the queue and wakes the worker; the worker owns it
    // from then on. Any thread.
    void QueueRequest(CBackgroundRequest* pRequest);
    // AllocRequest + the text as the first text parameter + QueueRequest.
    void PostRequest(int nRequest, std::string strText = {});

    // Queues a marker and waits until the worker has taken it off the queue,
    // so every request queued before has been served. Returns true then;
    // false when nTimeoutMs (0: no limit) ran out first or the thread is not
    // running (a dead worker never hangs the caller).
    bool WaitForQueue(int nTimeoutMs);

    // Number of records waiting in the queue.
    std::size_t GetQueueLength() const;
    // Number of records kept in the pool for reuse.
    std::size_t GetFreeCount() const;

    // A worker log line (worker thread only): trailing white space removed;
    // an empty line after an empty line is dropped; posted to the log target.
    void Log(const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));
    // A debug trace line "Terravane @ HH:MM:SS.mmm: name> text" (never posted).
    void Trace(const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));

    // The name of a relative priority ("Below normal"; "Other" when unknown).
    static const char* GetPriorityName(int nPriority);

protected:
    // Serves one request on the worker's thread; nRemaining is the number of
    // records still queued behind it. Unknown codes are ignored.
    virtual void ProcessRequest(CBackgroundRequest* pRequest, int nRemaining) = 0;

    void OnThreadStart() override;
    void OnThreadWake() override;
    void OnThreadStop() override;
    void OnThreadException(const char* pszWhat) override;

    // Writes a line to the debug output (stderr when TERRAVANE_TRACE is set).
    static void DebugOutput(const std::string& strLine);

private:
    void LogText(std::string strText);
    void PostLogLine(const std::string& strText);
    void ReleaseRequest(CBackgroundRequest* pRequest);

    unsigned m_nLogMessage = 0;
    IMessageTarget* m_pLogWnd = nullptr;
    bool m_bDebugTrace = false;
    int m_nPriority = 0;
    std::string m_strThreadName;
    std::string m_strLastLog;

    mutable std::mutex m_csQueue;
    std::condition_variable m_cvQueue; // a request queued or one served
    mutable std::mutex m_csFree;
    std::vector<CBackgroundRequest*> m_freeList;
    std::deque<CBackgroundRequest*> m_queue;
    std::uint64_t m_nSyncQueued = 0; // markers queued so far
    std::uint64_t m_nSyncTaken = 0;  // markers taken off the queue so far
};
