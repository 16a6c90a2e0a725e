// The worker framework: requests served in order on the worker's own thread,
// markers, pooling, log lines and stopping.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <chrono>
#include <thread>
#include <vector>

#include "core/RegisteredMessages.h"
#include "feeds/BackgroundThread.h"
#include "support/Waits.h"

namespace {

constexpr int REQUEST_RECORD = 201;
constexpr int REQUEST_BLOCK = 202; // waits until the gate opens
constexpr int REQUEST_THROW = 203;

class CTestWorker : public CBackgroundThreadBase {
public:
    ~CTestWorker() override { Stop(tvtest::kMustCome); }

    std::mutex m_cs;
    std::vector<int> m_anServed; // m_nParam1 of every record request, in order
    std::vector<std::thread::id> m_aidThreads;
    std::promise<void> m_gate;
    std::shared_future<void> m_gateFuture = m_gate.get_future().share();
    std::promise<void> m_entered; // set when a blocking request has started
    std::future<void> m_enteredFuture = m_entered.get_future();
    std::atomic<bool> m_bBlocking{false};
    std::atomic<int> m_nFinished{0};

protected:
    void ProcessRequest(CBackgroundRequest* pRequest, int) override
    {
        switch (pRequest->m_nRequest) {
        case REQUEST_RECORD: {
            std::lock_guard lock(m_cs);
            m_anServed.push_back(pRequest->m_nParam1);
            m_aidThreads.push_back(std::this_thread::get_id());
            break;
        }
        case REQUEST_BLOCK:
            m_bBlocking = true;
            m_entered.set_value();
            m_gateFuture.wait();
            ++m_nFinished;
            break;
        case REQUEST_THROW:
            throw std::runtime_error("bad request");
        default:
            break; // unknown codes are ignored
        }
    }
};

void QueueRecord(CBackgroundThreadBase& worker, int nValue)
{
    CBackgroundRequest* p = worker.AllocRequest(REQUEST_RECORD);
    p->m_nParam1 = nValue;
    worker.QueueRequest(p);
}

// WaitForQueue with the shared limit. A false answer must come from the
// worker (stopped or ended), never from the limit running out.
bool WaitForQueue(CBackgroundThreadBase& worker)
{
    const auto tStart = std::chrono::steady_clock::now();
    const bool bServed = worker.WaitForQueue(tvtest::kMustComeMs);
    EXPECT_TRUE(bServed || std::chrono::steady_clock::now() - tStart < tvtest::kMustCome) << "the wait ran out";
    return bServed;
}

std::vector<std::string> TakeLogLines(CQueuedMessageTarget& target)
{
    std::vector<std::string> astr;
    while (auto msg = target.Take()) {
        EXPECT_EQ(msg->nMsg, tvmsg::Terravane::nMsgLogfile);
        astr.push_back(msg->strName + "> " + msg->strText);
    }
    return astr;
}

} // namespace

TEST(BackgroundThread, RequestsFromSeveralThreadsAreServedInOrderOnTheWorkerThread)
{
    CTestWorker worker;
    worker.SetThreadName("Test");
    ASSERT_TRUE(worker.Start());

    constexpr int kThreads = 4, kEach = 250;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([&worker, t] {
            for (int i = 0; i < kEach; ++i)
                QueueRecord(worker, t * 100000 + i);
        });
    for (auto& th : posters)
        th.join();
    ASSERT_TRUE(WaitForQueue(worker));

    std::lock_guard lock(worker.m_cs);
    ASSERT_EQ(worker.m_anServed.size(), static_cast<size_t>(kThreads * kEach));
    // Each poster's requests keep their order; every one ran on one other thread.
    std::vector<int> anLast(kThreads, -1);
    for (int n : worker.m_anServed) {
        EXPECT_GT(n % 100000, anLast[n / 100000]);
        anLast[n / 100000] = n % 100000;
    }
    for (const auto& id : worker.m_aidThreads) {
        EXPECT_EQ(id, worker.m_aidThreads.front());
        EXPECT_NE(id, std::this_thread::get_id());
    }
}

TEST(BackgroundThread, WaitForQueueWaitsForTheRequestInHandAndHonoursItsTimeOut)
{
    CTestWorker worker;
    ASSERT_TRUE(worker.Start());
    EXPECT_TRUE(WaitForQueue(worker)); // idle worker: returns at once

    worker.PostRequest(REQUEST_BLOCK);
    QueueRecord(worker, 7);
    EXPECT_TRUE(worker.m_enteredFuture.wait_for(tvtest::kMustCome) == std::future_status::ready);
    // Busy longer than the time-out: returns false with work still queued.
    // The worker is held until the gate opens, so the time-out (the one this
    // test is about) runs out however busy the machine is.
    EXPECT_FALSE(worker.WaitForQueue(50));
    EXPECT_TRUE(worker.m_bBlocking);
    // Queued behind the record and the marker above, a waiter without a
    // time-out (0, as the frame waits at its close) is still waiting while
    // the gate is shut (the gate, not the 20 ms, keeps it waiting).
    auto waiter = std::async(std::launch::async, [&worker] { return worker.WaitForQueue(0); });
    EXPECT_TRUE(tvtest::WaitUntil([&worker] { return worker.GetQueueLength() == 3u; }));
    EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
    worker.m_gate.set_value();
    const bool bReturned = waiter.wait_for(tvtest::kMustCome) == std::future_status::ready;
    if (!bReturned) worker.Stop(tvtest::kMustCome); // lets the waiter go
    EXPECT_TRUE(bReturned);
    EXPECT_TRUE(waiter.get());
    std::lock_guard lock(worker.m_cs);
    EXPECT_EQ(worker.m_anServed, std::vector<int>{7});
}

TEST(BackgroundThread, StopWhileARequestRunsEndsCleanlyAfterThatRequest)
{
    CQueuedMessageTarget target;
    CTestWorker worker;
    worker.SetThreadName("Stopper");
    worker.SetLogTarget(&target, tvmsg::Terravane::nMsgLogfile);
    ASSERT_TRUE(worker.Start());
    worker.PostRequest(REQUEST_BLOCK);
    QueueRecord(worker, 1); // never served: the stop comes first
    EXPECT_TRUE(worker.m_enteredFuture.wait_for(tvtest::kMustCome) == std::future_status::ready);

    // The gate opens once the stop has been asked for, while Stop waits.
    auto stopper = std::async(std::launch::async, [&worker] { return worker.Stop(tvtest::kMustCome); });
    EXPECT_TRUE(tvtest::WaitUntil([&worker] { return worker.IsStopRequested(); }));
    EXPECT_EQ(stopper.wait_for(std::chrono::seconds(0)), std::future_status::timeout); // held by the gate
    worker.m_gate.set_value();
    EXPECT_TRUE(stopper.get());
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_EQ(worker.m_nFinished, 1);
    EXPECT_TRUE(worker.m_anServed.empty());
    const auto astr = TakeLogLines(target);
    ASSERT_FALSE(astr.empty());
    EXPECT_EQ(astr.back(), "Stopper> Stopping thread Stopper");
    // Stopping again, and waiting on a stopped worker, return at once.
    EXPECT_TRUE(worker.Stop());
    EXPECT_FALSE(WaitForQueue(worker));
}

TEST(BackgroundThread, AWorkerThatDoesNotStopInTimeIsReportedAndLeftRunning)
{
    CQueuedMessageTarget target;
    auto* pWorker = new CTestWorker; // leaked on purpose if the thread is abandoned
    pWorker->SetThreadName("Stuck");
    pWorker->SetLogTarget(&target, tvmsg::Terravane::nMsgLogfile);
    ASSERT_TRUE(pWorker->Start());
    pWorker->PostRequest(REQUEST_BLOCK);
    EXPECT_TRUE(pWorker->m_enteredFuture.wait_for(tvtest::kMustCome) == std::future_status::ready);
    // The worker is held until the gate opens: the stop's time-out (the one
    // this test is about) runs out however busy the machine is.
    EXPECT_FALSE(pWorker->Stop(std::chrono::milliseconds(30)));
    const auto astr = TakeLogLines(target);
    ASSERT_FALSE(astr.empty());
    EXPECT_NE(astr.back().find("Stuck> Thread Stuck did not stop within 30 ms"), std::string::npos);
    // Let it finish; it ends on its own since the stop flag is set.
    pWorker->m_gate.set_value();
    ASSERT_TRUE(tvtest::WaitUntil([pWorker] { return !pWorker->IsRunning(); }));
    // Not running: the thread has let go of the object, which may go now.
    delete pWorker;
}

TEST(BackgroundThread, AWorkerEndedByAnExceptionNeverHangsAWaiter)
{
    CQueuedMessageTarget target;
    CTestWorker worker;
    worker.SetThreadName("Thrower");
    worker.SetLogTarget(&target, tvmsg::Terravane::nMsgLogfile);
    ASSERT_TRUE(worker.Start());
    worker.PostRequest(REQUEST_THROW);
    EXPECT_FALSE(WaitForQueue(worker));
    EXPECT_FALSE(worker.IsRunning());
    const auto astr = TakeLogLines(target);
    ASSERT_FALSE(astr.empty());
    EXPECT_EQ(astr.back(), "Thrower> Thread ended on an exception: bad request");
}

TEST(BackgroundThread, LogLinesStartPriorityAndEmptyLineCollapse)
{
    class CLogWorker : public CBackgroundThreadBase {
    public:
        ~CLogWorker() override { Stop(tvtest::kMustCome); }

    protected:
        void ProcessRequest(CBackgroundRequest* p, int) override { Log("%s", p->m_strParam1.c_str()); }
    };
    CQueuedMessageTarget target;
    CLogWorker worker;
    worker.SetThreadName("Background");
    worker.SetPriority(-1);
    worker.SetLogTarget(&target, tvmsg::Terravane::nMsgLogfile);
    ASSERT_TRUE(worker.Start());
    for (const char* psz : {"  ", "word  \r\n", "", " ", "next"})
        worker.PostRequest(1000, psz); // 1000: a code this worker logs
    ASSERT_TRUE(WaitForQueue(worker));
    ASSERT_TRUE(worker.Stop(tvtest::kMustCome));
    const std::vector<std::string> astrExpected = {
        "Background> Starting thread",
        "Background> Setting priority to 'Below normal' (-1)",
        "Background> ", // the first empty line after a non-empty one
        "Background> word",
        "Background> ",
        "Background> next",
        "Background> Stopping thread Background",
    };
    EXPECT_EQ(TakeLogLines(target), astrExpected);
}

TEST(BackgroundThread, PriorityNames)
{
    const std::pair<int, const char*> table[] = {{2, "Highest"},        {1, "Above normal"}, {0, "Normal"},
                                                 {-1, "Below normal"},  {-2, "Lowest"},      {-15, "Idle"},
                                                 {15, "Low real time"}, {3, "Other"}};
    for (const auto& [n, psz] : table)
        EXPECT_STREQ(CBackgroundThreadBase::GetPriorityName(n), psz) << n;
}

TEST(BackgroundThread, RecordsArePooledUpToOneHundred)
{
    CTestWorker worker;
    ASSERT_TRUE(worker.Start());
    // A record comes back reset from the pool.
    CBackgroundRequest* p = worker.AllocRequest(REQUEST_RECORD);
    p->m_nParam1 = 5;
    p->m_strParam3 = "text";
    worker.QueueRequest(p);
    ASSERT_TRUE(WaitForQueue(worker));
    CBackgroundRequest* pAgain = worker.AllocRequest(42);
    EXPECT_EQ(pAgain->m_nRequest, 42);
    EXPECT_EQ(pAgain->m_nParam1, 0);
    EXPECT_TRUE(pAgain->m_strParam3.empty());
    EXPECT_EQ(pAgain->m_pReplyWnd, nullptr);
    worker.QueueRequest(pAgain);
    ASSERT_TRUE(WaitForQueue(worker));

    // On a fresh worker: 100 new records served, the hundredth return empties
    // the pool, then the marker of WaitForQueue is the only record kept.
    CTestWorker fresh;
    ASSERT_TRUE(fresh.Start());
    std::vector<CBackgroundRequest*> ap;
    for (int i = 0; i < 100; ++i)
        ap.push_back(fresh.AllocRequest(REQUEST_RECORD));
    EXPECT_EQ(fresh.GetFreeCount(), 0u);
    for (CBackgroundRequest* pRecord : ap)
        fresh.QueueRequest(pRecord);
    // The marker must not be taken from the pool while the worker is still
    // handing records back, so wait for the hundredth return first: once all
    // 100 are served the pool holds 99 until that return empties it.
    const auto bAllReturned = [&] {
        std::lock_guard lock(fresh.m_cs);
        return fresh.m_anServed.size() == 100u && fresh.GetFreeCount() == 0u;
    };
    ASSERT_TRUE(tvtest::WaitUntil(bAllReturned));
    ASSERT_TRUE(WaitForQueue(fresh));
    // The worker hands the marker back just after it wakes the waiter.
    EXPECT_TRUE(tvtest::WaitUntil([&fresh] { return fresh.GetFreeCount() == 1u; }));
    EXPECT_EQ(fresh.GetFreeCount(), 1u);
}
