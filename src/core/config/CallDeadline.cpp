#include "core/config/CallDeadline.h"

#include <gio/gio.h>
#include <pthread.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace tarn {

class DeadlineWatch {
public:
    static DeadlineWatch& instance() {
        // Never destroyed: a call may still be under way on another thread while the
        // process ends, and its deadline is let go of after that.
        static auto* const watch = new DeadlineWatch();
        return *watch;
    }

    void watch(CallDeadline* call, std::chrono::steady_clock::time_point due) {
        bool first = false;
        {
            const std::lock_guard lock(m_mutex);
            const auto added = m_calls.emplace(due, call);
            first = added == m_calls.begin();
        }
        // The watch may be asleep until a later deadline.
        if (first) m_wake.notify_one();
    }

    // Once this returns, the watch does not touch the call.
    void forget(CallDeadline* call, std::chrono::steady_clock::time_point due) {
        const std::lock_guard lock(m_mutex);
        for (auto [at, end] = m_calls.equal_range(due); at != end; ++at) {
            if (at->second == call) {
                m_calls.erase(at);
                return;
            }
        }
    }

private:
    DeadlineWatch() : m_thread([this] { serve(); }) {
        pthread_setname_np(m_thread.native_handle(), "tarn-keyring");
        m_thread.detach();
    }

    void serve() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (m_calls.empty()) {
                m_wake.wait(lock);
            } else if (const auto due = m_calls.begin()->first; std::chrono::steady_clock::now() < due) {
                // A copy: the call may go, and its entry with it, during the wait.
                m_wake.wait_until(lock, due);
            } else {
                const auto first = m_calls.begin();
                // Under the lock: the call cannot end and go meanwhile.
                first->second->expire();
                m_calls.erase(first);
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::multimap<std::chrono::steady_clock::time_point, CallDeadline*> m_calls;
    std::thread m_thread;  // last: it starts once everything above exists
};

CallDeadline::CallDeadline(std::chrono::milliseconds limit)
    : m_cancellable(g_cancellable_new()), m_due(std::chrono::steady_clock::now() + limit) {
    DeadlineWatch::instance().watch(this, m_due);
}

CallDeadline::~CallDeadline() {
    DeadlineWatch::instance().forget(this, m_due);
    g_object_unref(m_cancellable);
}

void CallDeadline::expire() {
    m_expired = true;
    g_cancellable_cancel(m_cancellable);
}

}  // namespace tarn
