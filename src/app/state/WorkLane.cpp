#include "app/state/WorkLane.h"

#include "app/state/BackgroundPriority.h"

#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <string>

namespace tarn {

WorkLane::WorkLane(const char* name, Share share) : m_share(share), m_thread([this] { serve(); }) {
    // Longer names are refused outright; the first 15 bytes still tell it apart.
    pthread_setname_np(m_thread.native_handle(), std::string(name).substr(0, 15).c_str());
}

WorkLane::~WorkLane() {
    m_ending.store(true, std::memory_order_release);
    m_calls.fetch_add(1, std::memory_order_release);
    m_calls.notify_one();
    m_thread.join();
}

void WorkLane::start(Job& job) {
    Job* latest = m_handedOver.load(std::memory_order_relaxed);
    do {
        job.next = latest;
    } while (!m_handedOver.compare_exchange_weak(latest, &job, std::memory_order_release, std::memory_order_relaxed));
    m_calls.fetch_add(1, std::memory_order_release);
    m_calls.notify_one();
}

void WorkLane::waitForDone() {
    // A job of its own behind the others: once it has run, so have they.
    struct Marker : Job {
        std::mutex mutex;
        std::condition_variable reachedChanged;
        bool reached = false;
    };
    Marker marker;
    marker.run = [](Job& job) {
        auto& self = static_cast<Marker&>(job);
        // Told holding the lock: the waiter, whose marker this is, cannot end it first.
        const std::lock_guard lock(self.mutex);
        self.reached = true;
        self.reachedChanged.notify_one();
    };
    start(marker);
    std::unique_lock lock(marker.mutex);
    marker.reachedChanged.wait(lock, [&marker] { return marker.reached; });
}

void WorkLane::serve() {
    if (m_share == Share::yields) yieldToInterfaceThread();
    for (;;) {
        const std::uint32_t calls = m_calls.load(std::memory_order_acquire);
        Job* taken = m_handedOver.exchange(nullptr, std::memory_order_acquire);
        if (taken == nullptr) {
            if (m_ending.load(std::memory_order_acquire)) {
                return;
            }
            // Until the next handover (or the end) changes the count.
            m_calls.wait(calls, std::memory_order_acquire);
            continue;
        }
        // In the order they were handed over.
        Job* first = nullptr;
        while (taken != nullptr) {
            Job* earlier = taken->next;
            taken->next = first;
            first = taken;
            taken = earlier;
        }
        while (first != nullptr) {
            Job* job = first;
            // The job may be gone once run returns.
            first = job->next;
            job->run(*job);
        }
    }
}

}  // namespace tarn
