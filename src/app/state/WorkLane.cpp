#include "app/state/WorkLane.h"

#include "app/state/BackgroundPriority.h"

#include <pthread.h>

#include <string>

namespace tarn {

WorkLane::WorkLane(const char* name) : m_thread([this] { serve(); }) {
    // Longer names are refused outright; the first 15 bytes still tell it apart.
    pthread_setname_np(m_thread.native_handle(), std::string(name).substr(0, 15).c_str());
}

WorkLane::~WorkLane() {
    {
        const std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    m_ready.notify_one();
    m_thread.join();
}

void WorkLane::start(Job& job) {
    job.next = nullptr;
    {
        const std::lock_guard lock(m_mutex);
        (m_last != nullptr ? m_last->next : m_first) = &job;
        m_last = &job;
    }
    // Told after the lock is let go, so that the lane, woken, does not wait for it.
    m_ready.notify_one();
}

void WorkLane::waitForDone() {
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_first == nullptr && !m_running; });
}

void WorkLane::serve() {
    yieldToInterfaceThread();
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_ready.wait(lock, [this] { return m_first != nullptr || m_ending; });
        if (m_first == nullptr) {
            return;
        }
        Job* job = m_first;
        m_first = job->next;
        if (m_first == nullptr) {
            m_last = nullptr;
        }
        m_running = true;
        lock.unlock();
        // The job may be gone once run returns.
        job->run(*job);
        lock.lock();
        m_running = false;
        if (m_first == nullptr) {
            m_idle.notify_all();
        }
    }
}

}  // namespace tarn
