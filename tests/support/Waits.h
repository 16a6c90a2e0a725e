#pragma once
// How long a test waits for what must come.
//
// A test waits for what must come: a window shown, a focus taken, a key
// delivered, an answer, a peer started or ended. How long that takes is the
// machine's affair: milliseconds when it is idle, seconds on two busy cores
// with the sanitizers. So every such wait has the one limit below, which
// only catches what never comes; a result then never depends on how busy
// the machine is. A wait that runs out is a fault of the program (or of the
// test), never of the load.
//
// The limit lies well within CTest's limit for one test (300 s), also on a
// private desktop (whose own start may take 60 s), so a test whose wait ran
// out still ends and reports it.
//
// A check that something does NOT happen rests on an event or an order where
// it can (the answer to a later request came first, a worker is held until
// the test lets it go). Where a short bound is itself what the program
// promises, the test keeps it and says so where it stands.
#include <chrono>
#include <thread>

namespace tvtest {

// The one limit of a wait for what must come.
inline constexpr std::chrono::seconds kMustCome{120};
inline constexpr int kMustComeMs = static_cast<int>(std::chrono::milliseconds(kMustCome).count());

// Polls fnDone, every poll (a few milliseconds), until it holds (true) or
// limit has passed (false): for a thread with no event loop to run. fnDone is
// asked once more after the limit, so what came at the last moment still
// counts.
template <class Fn>
bool WaitUntil(Fn fnDone, std::chrono::milliseconds limit = kMustCome,
               std::chrono::milliseconds poll = std::chrono::milliseconds(5))
{
    const auto tEnd = std::chrono::steady_clock::now() + limit;
    while (!fnDone()) {
        if (std::chrono::steady_clock::now() >= tEnd) return fnDone();
        std::this_thread::sleep_for(poll); // polling, with the limit above
    }
    return true;
}

} // namespace tvtest
