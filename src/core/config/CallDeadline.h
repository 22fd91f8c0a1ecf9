#pragma once

#include <atomic>
#include <chrono>

// GIO's, declared here so that includers need not see GIO.
typedef struct _GCancellable GCancellable;

namespace tarn {

// libsecret's blocking calls wait as long as the keyring does: without a limit a
// stuck daemon or an unanswered unlock prompt would hold the caller forever. A
// deadline cancels its call's cancellable when its time is up, unless it has gone by
// then. One thread watches every deadline: a thread of its own for each call, made
// and ended for every secret read (a listing reads one for each of its pages), made
// the whole process wait again and again while the kernel mapped and unmapped its
// stack, the interface thread too as it grew its heap.
class CallDeadline {
public:
    explicit CallDeadline(std::chrono::milliseconds limit);
    ~CallDeadline();
    CallDeadline(const CallDeadline&) = delete;
    CallDeadline& operator=(const CallDeadline&) = delete;

    GCancellable* cancellable() const { return m_cancellable; }
    // Whether the time ran out (and the cancellable was cancelled for it).
    bool expired() const { return m_expired; }

private:
    friend class DeadlineWatch;
    // Called by the watch, once, if the deadline is still there when its time is up.
    void expire();

    GCancellable* m_cancellable;
    std::chrono::steady_clock::time_point m_due;
    std::atomic<bool> m_expired = false;
};

}  // namespace tarn
