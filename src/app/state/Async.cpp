#include "app/state/Async.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroTimer>

namespace tarn {

namespace {

Q_LOGGING_CATEGORY(asyncLog, "tarn.async")

class Resumer : public QObject {
public:
    using QObject::QObject;

protected:
    bool event(QEvent* event) override {
        if (event->type() != detail::ResumeEvent::eventType()) return QObject::event(event);
        static_cast<detail::ResumeEvent*>(event)->waiting.resume();
        return true;
    }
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

ResumeEvent::ResumeEvent(std::coroutine_handle<> waiting) : QEvent(eventType()), waiting(waiting) {}

QEvent::Type ResumeEvent::eventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

QObject* resumer() {
    // Goes with the application: events still posted to it go with it, as queued
    // calls to the application would.
    static QPointer<Resumer> receiver;
    if (!receiver) receiver = new Resumer(QCoreApplication::instance());
    return receiver;
}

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
