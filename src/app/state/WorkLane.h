#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace tarn {

// One thread of its own that runs blocking work in the order it is handed over, for
// work the interface thread hands over again and again while the user watches, such
// as the further pages of a listing. A QThreadPool allocates a piece of its queue on
// the thread that hands the work over and frees it on its worker, holding its lock:
// the interface thread then now and then waits for the allocator's lock or for the
// pool's. Here a handover allocates and frees nothing, the job being the caller's
// own, and takes no lock either: the lane wakes the interface thread with its result
// and goes on, and the interface thread, woken on the same processor, takes it from
// the lane at once; a lock the lane held then (its queue's, as it went back to wait)
// kept the interface thread waiting until the lane got the processor back.
class WorkLane {
public:
    // What the lane's thread is owed beside the interface thread.
    enum class Share {
        // It stands back (yieldToInterfaceThread): work that runs while the window
        // draws what it brings, such as the pages of a listing being filled in.
        yields,
        // The ordinary share, as the interface thread's own: work the user waits for
        // at the pace of the network and the disk (transfers), which wakes briefly and
        // often and would otherwise wait behind every busy thread of the machine. Its
        // thread takes the weight of the thread that makes the lane, so make it on the
        // interface thread.
        full,
    };

    // Lives, unmoved, until its `run` has been called: `run` is called once, on the
    // lane's thread, and the lane does not touch the job afterwards, so `run` may end
    // by handing it back to its owner.
    struct Job {
        void (*run)(Job& job) = nullptr;
        Job* next = nullptr;
    };

    // `name` is the thread's, as debuggers and profilers show it (at most 15 bytes).
    explicit WorkLane(const char* name, Share share = Share::yields);
    // Runs what was handed over, then ends the thread.
    ~WorkLane();
    WorkLane(const WorkLane&) = delete;
    WorkLane& operator=(const WorkLane&) = delete;

    void start(Job& job);
    // Returns once everything handed over so far has run.
    void waitForDone();

private:
    void serve();

    // Handed over and not yet taken, the latest first.
    std::atomic<Job*> m_handedOver{nullptr};
    // Counts the handovers and the end: what the lane sleeps on.
    std::atomic<std::uint32_t> m_calls{0};
    std::atomic<bool> m_ending{false};
    Share m_share;
    // Last: the thread starts once everything it reads exists.
    std::thread m_thread;
};

}  // namespace tarn
