#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

namespace tarn {

// One thread of its own that runs blocking work in the order it is handed over, for
// work the interface thread hands over again and again while the user watches, such
// as the further pages of a listing. A QThreadPool allocates a piece of its queue on
// the thread that hands the work over and frees it on its worker, holding its lock:
// the interface thread then now and then waits for the allocator's lock or for the
// pool's. Here a handover allocates and frees nothing: the job is the caller's own,
// linked into the queue, and the lock is held only to link or unlink it.
class WorkLane {
public:
    // Lives, unmoved, until its `run` has been called: `run` is called once, on the
    // lane's thread, and the lane does not touch the job afterwards, so `run` may end
    // by handing it back to its owner.
    struct Job {
        void (*run)(Job& job) = nullptr;
        Job* next = nullptr;
    };

    // `name` is the thread's, as debuggers and profilers show it (at most 15 bytes).
    explicit WorkLane(const char* name);
    // Runs what was handed over, then ends the thread.
    ~WorkLane();
    WorkLane(const WorkLane&) = delete;
    WorkLane& operator=(const WorkLane&) = delete;

    void start(Job& job);
    // Returns once everything handed over so far has run.
    void waitForDone();

private:
    void serve();

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::condition_variable m_idle;
    Job* m_first = nullptr;
    Job* m_last = nullptr;
    bool m_running = false;
    bool m_ending = false;
    // Last: the thread starts once everything it reads exists.
    std::thread m_thread;
};

}  // namespace tarn
