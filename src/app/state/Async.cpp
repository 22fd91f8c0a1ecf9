#include "app/state/Async.h"

#include <QLoggingCategory>
#include <QMetaObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <sys/eventfd.h>
#include <unistd.h>

namespace tarn {

namespace {

Q_LOGGING_CATEGORY(asyncLog, "tarn.async")

// What other threads hand back to the main thread, and the event counter that wakes
// it. It is never destroyed: work may still come back as the application goes.
class Inbox {
public:
    static Inbox& instance() {
        static Inbox* const inbox = new Inbox;
        return *inbox;
    }

    void push(detail::Resumption& resumption) {
        detail::Resumption* head = m_handedBack.load(std::memory_order_relaxed);
        do {
            resumption.next = head;
        } while (!m_handedBack.compare_exchange_weak(head, &resumption, std::memory_order_release,
                                                     std::memory_order_relaxed));
        // The first one in wakes the main thread; it takes those that follow with it.
        if (head == nullptr) wake();
    }

    // On the main thread: resumes everything handed back so far, in the order it was.
    void resumeHandedBack() {
        for (;;) {
            // Cleared before taking: what comes after wakes the main thread again.
            clearWake();
            takeHandedBack();
            if (m_ready == nullptr) return;
            while (m_ready != nullptr) {
                detail::Resumption* first = m_ready;
                m_ready = first->next;
                if (m_ready == nullptr) m_readyLast = nullptr;
                // A coroutine may run an event loop of its own before it suspends again
                // (a dialog's): the rest then go on from within it.
                if (m_ready != nullptr) wake();
                // The resumption lives in the coroutine's frame, which resuming may end.
                first->waiting.resume();
            }
        }
    }

    // For a new application: what the last one left behind is not its to resume (the
    // coroutines' objects went with that application), as events posted to an
    // object go with it.
    void forgetHandedBack() {
        clearWake();
        m_handedBack.store(nullptr, std::memory_order_relaxed);
        m_ready = m_readyLast = nullptr;
    }

    int descriptor() const { return m_descriptor; }

private:
    Inbox() : m_descriptor(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        if (m_descriptor < 0) qCCritical(asyncLog) << "no event counter for background results:" << strerror(errno);
    }

    void wake() {
        if (m_descriptor < 0) {
            // Without a counter, through Qt's own queue of events for the main thread.
            QCoreApplication* application = QCoreApplication::instance();
            if (application != nullptr) {
                QMetaObject::invokeMethod(application, [] { instance().resumeHandedBack(); }, Qt::QueuedConnection);
            }
            return;
        }
        const std::uint64_t one = 1;
        while (::write(m_descriptor, &one, sizeof one) < 0 && errno == EINTR) {
        }
    }

    // Appends what was handed back, the latest first, to the ready ones in order.
    void takeHandedBack() {
        detail::Resumption* taken = m_handedBack.exchange(nullptr, std::memory_order_acquire);
        detail::Resumption* ordered = nullptr;
        detail::Resumption* last = taken;
        while (taken != nullptr) {
            detail::Resumption* next = taken->next;
            taken->next = ordered;
            ordered = taken;
            taken = next;
        }
        if (ordered == nullptr) return;
        if (m_readyLast != nullptr) {
            m_readyLast->next = ordered;
        } else {
            m_ready = ordered;
        }
        m_readyLast = last;
    }

    void clearWake() {
        std::uint64_t count = 0;
        if (m_descriptor >= 0) {
            while (::read(m_descriptor, &count, sizeof count) < 0 && errno == EINTR) {
            }
        }
    }

    // Handed back and not yet taken, the latest first.
    std::atomic<detail::Resumption*> m_handedBack{nullptr};
    // Main thread only: taken and not yet resumed, in order.
    detail::Resumption* m_ready = nullptr;
    detail::Resumption* m_readyLast = nullptr;
    const int m_descriptor;
};

// A coroutine that nobody awaits and that frees itself when it ends.
struct Detached {
    struct promise_type {
        Detached get_return_object() noexcept { return {}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept {
            try {
                throw;
            } catch (const std::exception& error) {
                qCCritical(asyncLog) << "an operation ended with an exception:" << error.what();
            } catch (...) {
                qCCritical(asyncLog) << "an operation ended with an unknown exception";
            }
        }
    };
};

// Owns the task while it is suspended: whatever QCoro does with a task whose handle
// is dropped, this frame keeps it until it has finished.
Detached keepUntilFinished(QCoro::Task<> task) { co_await task; }

}  // namespace

namespace detail {

void expectResumptions() {
    // Goes with the application; the next one makes its own.
    static QPointer<QSocketNotifier> notifier;
    Inbox& inbox = Inbox::instance();
    if (notifier || inbox.descriptor() < 0) return;
    inbox.forgetHandedBack();
    notifier = new QSocketNotifier(inbox.descriptor(), QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] { Inbox::instance().resumeHandedBack(); });
}

void resumeOnMainThread(Resumption& resumption) { Inbox::instance().push(resumption); }

}  // namespace detail

QCoro::Task<bool> stoppableSleep(std::chrono::milliseconds duration, std::stop_token stop) {
    if (stop.stop_requested()) co_return false;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    timer.start(duration);
    // A stop request fires the timer at once; from another thread the restart is
    // queued to the timer, and dropped if the sleep has ended meanwhile. The callback
    // is destroyed before the timer, waiting for a call in progress elsewhere.
    std::stop_callback wakeOnStop(stop, [&timer] {
        QMetaObject::invokeMethod(&timer, [&timer] { timer.start(0); });
    });
    co_await timer;
    co_return !stop.stop_requested();
}

void startDetached(QCoro::Task<> task) { keepUntilFinished(std::move(task)); }

}  // namespace tarn
