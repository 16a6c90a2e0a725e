/*
 * Implements the worker framework declared in BackgroundThread.h. CThinThread runs one std::thread
 * whose loop sleeps on a wake flag guarded by a mutex and condition variable, calls OnThreadWake,
 * and on exit clears the running flag and sets the done flag in one step under that lock.
 * CBackgroundThreadBase adds a FIFO queue of pooled request records that the worker drains one at
 * a time through ProcessRequest. Sync markers are counted as they are queued and as they are
 * taken, which lets WaitForQueue know when everything queued before its marker has been served.
 * Stop sets the stop flag, wakes both condition variables and joins only once the done flag is
 * seen.
 */
#include "feeds/BackgroundThread.h"

#include "core/AppLog.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

void TrimRight(std::string& str)
{
    // npos means the string is empty or all white space, so it is erased from 0; "abc \r\n" gives
    // n = 2 and erase(3) leaves "abc".
    const auto n = str.find_last_not_of(" \t\r\n\v\f");
    str.erase(n == std::string::npos ? 0 : n + 1);
}

// "Terravane @ HH:MM:SS.mmm" in local time.
std::string TraceStamp()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    char sz[64];
    // Milliseconds are the nanoseconds divided down: a tv_nsec of 123456789 prints as 123.
    std::snprintf(sz, sizeof(sz), "Terravane @ %02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(ts.tv_nsec / 1000000));
    return sz;
}

// Lowers the calling thread's scheduling priority for a Windows-style
// relative priority below normal. Raising it would need privileges that a
// desktop program does not have, so priorities above normal stay normal.
void ApplyThreadPriority(int nPriority)
{
    // Only -1, -2 and -15 map to a positive nice step (+5, +10, +19); every other value returns
    // below without touching the thread.
    int nNiceDelta = 0;
    switch (nPriority) {
    case -1:
        nNiceDelta = 5;
        break;
    case -2:
        nNiceDelta = 10;
        break;
    case -15:
        nNiceDelta = 19;
        break;
    default:
        nNiceDelta = 0;
        break;
    }
    if (nNiceDelta <= 0) return;
    // On Linux, PRIO_PROCESS with a thread id changes that one thread, not the whole process.
    const auto tid = static_cast<id_t>(syscall(SYS_gettid));
    // getpriority may legitimately return -1, so only a cleared-then-set errno tells a failure
    // apart.
    errno = 0;
    const int nNow = getpriority(PRIO_PROCESS, tid);
    // Nice values end at 19, so the sum is clamped: 10 + 10 becomes 19.
    if (errno == 0) setpriority(PRIO_PROCESS, tid, std::min(19, nNow + nNiceDelta));
}

} // namespace

// ---------------------------------------------------------------------------
// CThinThread

CThinThread::~CThinThread()
{
    // A thread that has not ended within 5 s is detached instead of joined, so destruction never
    // blocks longer than that.
    if (m_thread.joinable()) {
        m_bStop = true;
        SetWakeEvent();
        if (WaitUntilStopped(std::chrono::milliseconds(5000)))
            m_thread.join();
        else
            m_thread.detach();
    }
}

void CThinThread::SetWakeEvent()
{
    {
        // The flag is set under the lock so a waiter cannot miss it between testing its predicate
        // and sleeping.
        std::lock_guard lock(m_csEvents);
        m_bWake = true;
    }
    m_cvEvents.notify_all();
}

bool CThinThread::WaitForWake(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_csEvents);
    // The predicate copes with spurious wake-ups, and a wake set before the call returns at once;
    // clearing it afterwards makes the event auto-reset.
    if (!m_cvEvents.wait_for(lock, timeout, [this] { return m_bWake; })) return false;
    m_bWake = false;
    return true;
}

bool CThinThread::WaitUntilStopped(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_csEvents);
    // m_bDone is not cleared here, so every later wait also returns true until BeginThread resets
    // it.
    return m_cvEvents.wait_for(lock, timeout, [this] { return m_bDone; });
}

bool CThinThread::BeginThread()
{
    if (m_thread.joinable()) {
        // A thread from an earlier start: it must have ended by now.
        if (!WaitUntilStopped(std::chrono::milliseconds(0))) return false;
        m_thread.join();
    }
    {
        // Both flags are reset before the new thread exists, so a waiter cannot take the previous
        // run's done flag for this one.
        std::lock_guard lock(m_csEvents);
        m_bDone = false;
        m_bWake = false;
    }
    try {
        // std::thread throws std::system_error when the system cannot create a thread; done is
        // restored so waits return at once.
        m_thread = std::thread(&CThinThread::ThreadProc, this);
    } catch (const std::exception&) {
        std::lock_guard lock(m_csEvents);
        m_bDone = true;
        return false;
    }
    return true;
}

void CThinThread::JoinThread()
{
    // Joining from the worker itself would throw, so that case is skipped.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

void CThinThread::AbandonThread()
{
    if (m_thread.joinable()) m_thread.detach();
}

void CThinThread::ThreadProc(CThinThread* pThread)
{
    try {
        pThread->OnThreadStart();
        // The 24-hour wait means the loop wakes at least once a day with no event; stop is checked
        // again after waking, so Stop's wake never runs OnThreadWake.
        while (!pThread->m_bStop) {
            pThread->WaitForWake(std::chrono::hours(24));
            if (pThread->m_bStop) break;
            pThread->OnThreadWake();
        }
        pThread->OnThreadStop();
    } catch (const std::exception& e) {
        // OnThreadStop is skipped on this path, but the flags below are still set.
        pThread->OnThreadException(e.what());
    } catch (...) {
        pThread->OnThreadException("unknown exception");
    }
    // Not running and done in one step under the lock, woken under it too:
    // once a caller sees either, this thread no longer touches the object.
    std::lock_guard lock(pThread->m_csEvents);
    pThread->m_bRunning = false;
    pThread->m_bDone = true;
    pThread->m_cvEvents.notify_all();
}

// ---------------------------------------------------------------------------
// CBackgroundThreadBase

CBackgroundThreadBase::~CBackgroundThreadBase()
{
    // The thread is stopped before the records are deleted, so no record is freed while a running
    // worker still holds the queue.
    if (IsRunning()) Stop();
    for (CBackgroundRequest* p : m_queue)
        delete p;
    for (CBackgroundRequest* p : m_freeList)
        delete p;
}

bool CBackgroundThreadBase::Start()
{
    // Ten attempts 250 ms apart: at worst about 2.5 s before false. Running is set before the
    // thread can start, so IsRunning is already true while it starts up.
    for (int nAttempt = 0; nAttempt < 10; ++nAttempt) {
        m_bRunning = true;
        m_bStop = false;
        if (BeginThread()) return true;
        m_bRunning = false;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return false;
}

bool CBackgroundThreadBase::Stop(std::chrono::milliseconds timeout)
{
    m_bStop = true;
    SetWakeEvent();
    // Waking the queue's condition variable lets a WaitForQueue caller see the stop at once rather
    // than at its next 100 ms check.
    m_cvQueue.notify_all();
    if (WaitUntilStopped(timeout)) {
        // Joined only after the done flag was seen, so the join itself does not block.
        JoinThread();
        return true;
    }
    // Never killed: reported, and left to end with the process.
    const std::string strText = "Thread " + m_strThreadName + " did not stop within " +
                                std::to_string(timeout.count()) + " ms and was left running";
    DebugOutput(strText);
    PostLogLine(strText);
    AbandonThread();
    return false;
}

CBackgroundRequest* CBackgroundThreadBase::AllocRequest(int nRequest)
{
    CBackgroundRequest* pRequest = nullptr;
    {
        std::lock_guard lock(m_csFree);
        if (!m_freeList.empty()) {
            pRequest = m_freeList.front();
            m_freeList.erase(m_freeList.begin());
        }
    }
    // The pool is empty, so a new record is made; Reset clears what an earlier use left in a
    // pooled one.
    if (!pRequest) pRequest = new CBackgroundRequest;
    pRequest->Reset();
    pRequest->m_nRequest = nRequest;
    return pRequest;
}

void CBackgroundThreadBase::QueueRequest(CBackgroundRequest* pRequest)
{
    {
        std::lock_guard lock(m_csQueue);
        m_queue.push_back(pRequest);
    }
    // The worker is woken after the lock is released, so it can take the record straight away.
    SetWakeEvent();
}

void CBackgroundThreadBase::PostRequest(int nRequest, std::string strText)
{
    CBackgroundRequest* pRequest = AllocRequest(nRequest);
    pRequest->m_strParam1 = std::move(strText);
    QueueRequest(pRequest);
}

bool CBackgroundThreadBase::WaitForQueue(int nTimeoutMs)
{
    std::uint64_t nMarker = 0;
    CBackgroundRequest* pSync = AllocRequest(REQUEST_SYNC);
    {
        std::lock_guard lock(m_csQueue);
        // The number is assigned under the same lock as the push, so marker numbers follow queue
        // order: with markers 1 and 2 queued, taking the first sets m_nSyncTaken to 1 and the
        // caller of 2 keeps waiting.
        nMarker = ++m_nSyncQueued;
        m_queue.push_back(pSync);
    }
    SetWakeEvent();

    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
    std::unique_lock lock(m_csQueue);
    for (;;) {
        // The worker serves requests one after another, so once this marker has been taken, every
        // request queued before it has finished.
        if (m_nSyncTaken >= nMarker) return true;
        if (!IsRunning() || IsStopRequested()) return false;
        const auto tNow = std::chrono::steady_clock::now();
        // A timeout of 0 or less never ends the wait here.
        if (nTimeoutMs > 0 && tNow >= tEnd) return false;
        // Woken by every served request; the bounded wait also notices a
        // thread that ended without serving the marker.
        auto tWait = tNow + std::chrono::milliseconds(100);
        // Each sleep is at most 100 ms, or less near the deadline: with 250 ms left it sleeps 100,
        // with 40 ms left it sleeps 40.
        if (nTimeoutMs > 0 && tEnd < tWait) tWait = tEnd;
        m_cvQueue.wait_until(lock, tWait);
    }
}

std::size_t CBackgroundThreadBase::GetQueueLength() const
{
    std::lock_guard lock(m_csQueue);
    return m_queue.size();
}

std::size_t CBackgroundThreadBase::GetFreeCount() const
{
    std::lock_guard lock(m_csFree);
    return m_freeList.size();
}

void CBackgroundThreadBase::ReleaseRequest(CBackgroundRequest* pRequest)
{
    std::lock_guard lock(m_csFree);
    m_freeList.push_back(pRequest);
    // When the pool reaches 100 records, all of them are deleted at once, so it never holds 100
    // for longer than this call.
    if (m_freeList.size() >= 100) {
        for (CBackgroundRequest* p : m_freeList)
            delete p;
        m_freeList.clear();
    }
}

void CBackgroundThreadBase::OnThreadStart()
{
    // Linux thread names are limited to 15 characters plus the terminator, and a longer name makes
    // the call fail.
    if (!m_strThreadName.empty()) pthread_setname_np(pthread_self(), m_strThreadName.substr(0, 15).c_str());
    Log("Starting thread");
    // ApplyThreadPriority changes only the calling thread, so it must run here on the worker.
    ApplyThreadPriority(m_nPriority);
    Log("Setting priority to '%s' (%d)", GetPriorityName(m_nPriority), m_nPriority);
}

void CBackgroundThreadBase::OnThreadWake()
{
    // One wake may stand for many queued requests, because the wake flag is only a bool, so the
    // queue is drained until empty. Stop is checked before each request, so the rest stay queued.
    for (;;) {
        if (IsStopRequested()) return;
        CBackgroundRequest* pRequest = nullptr;
        int nRemaining = 0;
        {
            std::lock_guard lock(m_csQueue);
            if (m_queue.empty()) return; // back to the wake event
            pRequest = m_queue.front();
            m_queue.pop_front();
            nRemaining = static_cast<int>(m_queue.size());
            // Counted under the queue lock, in the same step as the pop, which is what
            // WaitForQueue reads.
            if (pRequest->m_nRequest == REQUEST_SYNC) ++m_nSyncTaken;
        }
        // Markers are never passed to ProcessRequest.
        if (pRequest->m_nRequest != REQUEST_SYNC) {
            try {
                ProcessRequest(pRequest, nRemaining);
            } catch (...) {
                // The record goes back to the pool and waiters are woken before the rethrow; the
                // exception then ends the thread through OnThreadException.
                ReleaseRequest(pRequest);
                m_cvQueue.notify_all();
                throw;
            }
        }
        ReleaseRequest(pRequest);
        m_cvQueue.notify_all();
    }
}

void CBackgroundThreadBase::OnThreadStop()
{
    Log("Stopping thread %s", m_strThreadName.c_str());
}

void CBackgroundThreadBase::OnThreadException(const char* pszWhat)
{
    LogText(std::string("Thread ended on an exception: ") + pszWhat);
    // The running flag clears only after this returns, so woken WaitForQueue callers may instead
    // notice it at their next 100 ms check.
    m_cvQueue.notify_all();
}

void CBackgroundThreadBase::Log(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    std::string strText = FormatV(pszFormat, args);
    va_end(args);
    LogText(std::move(strText));
}

void CBackgroundThreadBase::LogText(std::string strText)
{
    TrimRight(strText);
    // An empty line is dropped only when the previous line was also empty; the first empty line
    // after text still passes.
    if (strText.empty() && m_strLastLog.empty()) return;
    // The debug copy appears only when tracing is switched on here and TERRAVANE_TRACE is also set
    // (see DebugOutput).
    if (m_bDebugTrace) DebugOutput(strText);
    PostLogLine(strText);
    m_strLastLog = std::move(strText);
}

void CBackgroundThreadBase::PostLogLine(const std::string& strText)
{
    if (!m_pLogWnd) return;
    CPostedMessage msg;
    msg.nMsg = m_nLogMessage;
    msg.strName = m_strThreadName;
    msg.strText = strText;
    m_pLogWnd->PostMessage(std::move(msg));
}

void CBackgroundThreadBase::Trace(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    const std::string strText = FormatV(pszFormat, args);
    va_end(args);
    // Trace lines go only to the debug output, never to the log target.
    DebugOutput(TraceStamp() + ": " + m_strThreadName + "> " + strText);
}

void CBackgroundThreadBase::DebugOutput(const std::string& strLine)
{
    // Read once on the first call; changing the environment afterwards has no effect.
    static const bool bEnabled = std::getenv("TERRAVANE_TRACE") != nullptr;
    if (bEnabled) std::fprintf(stderr, "%s\n", strLine.c_str());
}

const char* CBackgroundThreadBase::GetPriorityName(int nPriority)
{
    switch (nPriority) {
    case 2:
        return "Highest";
    case 1:
        return "Above normal";
    case 0:
        return "Normal";
    case -1:
        return "Below normal";
    case -2:
        return "Lowest";
    case -15:
        return "Idle";
    case 15:
        return "Low real time";
    default:
        return "Other";
    }
}
