#pragma once
// How workers and other threads hand messages to a window without touching
// the GUI: a message target takes a registered message (see
// RegisteredMessages.h) with its parameters and payload and delivers it on the
// UI thread. The main frame implements it over the GUI's thread-safe event
// queue; tests and headless code use CQueuedMessageTarget.
#include <any>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

// One message. The receiver owns everything in it once it is delivered.
struct CPostedMessage {
    unsigned nMsg = 0;
    std::int64_t wParam = 0;
    std::int64_t lParam = 0;
    std::string strName; // "Terravane::nMsgLogfile": the thread name
    std::string strText; // a text payload: log text, update text
    std::any payload;    // any other payload, for example a CMessageBoxRequest
};

// Payload of "Terravane::nMsgMessageBox": a worker asks the frame to show a box.
struct CMessageBoxRequest {
    std::string strText;
    std::string strCaption;
    unsigned nStyle = 0; // icon and buttons, as the frame interprets them
};

class IMessageTarget {
public:
    virtual ~IMessageTarget() = default;
    // Queues the message for delivery on the receiver's thread and returns at
    // once; false when the receiver takes no more messages. Any thread.
    virtual bool PostMessage(CPostedMessage msg) = 0;
    // Delivers the message and waits until the receiver has handled it; a
    // payload pointer need only live until this returns. Returns false without
    // waiting further when the receiver is shutting down or *pbAbort becomes
    // true (checked at least every 100 ms). Never call it on the receiver's
    // own thread.
    virtual bool SendMessage(CPostedMessage msg, const std::atomic<bool>* pbAbort = nullptr) = 0;
};

// A message target that only queues: the owner takes the messages off with
// Take or WaitFor. Sent messages count as handled once they are queued.
class CQueuedMessageTarget : public IMessageTarget {
public:
    bool PostMessage(CPostedMessage msg) override
    {
        {
            std::lock_guard lock(m_cs);
            if (m_bClosed) return false;
            m_queue.push_back(std::move(msg));
        }
        m_cv.notify_all();
        return true;
    }
    bool SendMessage(CPostedMessage msg, const std::atomic<bool>* pbAbort = nullptr) override
    {
        if (pbAbort && pbAbort->load()) return false;
        return PostMessage(std::move(msg));
    }
    // Stops taking messages (posts then fail).
    void Close()
    {
        std::lock_guard lock(m_cs);
        m_bClosed = true;
    }
    // The oldest message, if any.
    std::optional<CPostedMessage> Take()
    {
        std::lock_guard lock(m_cs);
        if (m_queue.empty()) return std::nullopt;
        CPostedMessage msg = std::move(m_queue.front());
        m_queue.pop_front();
        return msg;
    }
    // Waits up to the time-out for a message and takes it.
    std::optional<CPostedMessage> WaitFor(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_cs);
        if (!m_cv.wait_for(lock, timeout, [this] { return !m_queue.empty(); })) return std::nullopt;
        CPostedMessage msg = std::move(m_queue.front());
        m_queue.pop_front();
        return msg;
    }
    std::size_t Count() const
    {
        std::lock_guard lock(m_cs);
        return m_queue.size();
    }

private:
    mutable std::mutex m_cs;
    std::condition_variable m_cv;
    std::deque<CPostedMessage> m_queue;
    bool m_bClosed = false;
};
