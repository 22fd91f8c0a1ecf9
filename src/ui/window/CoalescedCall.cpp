#include "ui/window/CoalescedCall.h"

#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <utility>

namespace tarn {

namespace {

int s_delayedPending = 0;

// A timer that runs this much later than it was due ran at the end of other work, not
// out of the loop's wait.
constexpr std::chrono::milliseconds kLate(1);
// How often a call waits again for a rest before it runs all the same: a loop busy
// without a pause (a long folder coming in) would keep it waiting.
constexpr int kMostWaits = 3;

void callAfterRest(QObject* context, std::chrono::milliseconds delay, std::function<void()> call, int waited);

// Calls `call` `delay` from now, or, when the loop was at other work past that (the
// timer ran late: another frame), after another rest rather than in that work's step.
void callAfterDelay(QObject* context, std::chrono::milliseconds delay, std::function<void()> call, int waited)
{
    const auto due = std::chrono::steady_clock::now() + delay;
    QTimer::singleShot(delay, Qt::PreciseTimer, context,
                       [context, delay, waited, due, call = std::move(call)]() mutable {
                           if (std::chrono::steady_clock::now() - due > kLate && waited < kMostWaits) {
                               callAfterRest(context, delay, std::move(call), waited + 1);
                               return;
                           }
                           call();
                       });
}

void callAfterRest(QObject* context, std::chrono::milliseconds delay, std::function<void()> call, int waited)
{
    // The first timer is due within the turn running now, but runs only in a turn of
    // its own, once this one is over; the delay starts there.
    QTimer::singleShot(std::chrono::milliseconds(1), Qt::PreciseTimer, context,
                       [context, delay, waited, call = std::move(call)]() mutable {
                           callAfterDelay(context, delay, std::move(call), waited);
                       });
}

}  // namespace

CoalescedCall::CoalescedCall(QObject* context, std::function<void()> call, std::chrono::milliseconds delay)
    : m_context(context)
    , m_call(std::move(call))
    , m_delay(delay)
{
}

CoalescedCall::~CoalescedCall()
{
    // The timer goes with the context, whose member this is, and never runs.
    if (m_pending && m_delay.count() > 0) {
        --s_delayedPending;
    }
}

int CoalescedCall::delayedPending()
{
    return s_delayedPending;
}

void CoalescedCall::request()
{
    if (m_pending || !m_context) {
        return;
    }
    m_pending = true;
    if (m_delay.count() > 0) {
        ++s_delayedPending;
        callAfterRest(m_context, m_delay, [this] {
            --s_delayedPending;
            m_pending = false;
            m_call();
        });
        return;
    }
    QMetaObject::invokeMethod(
        m_context,
        [this] {
            m_pending = false;
            m_call();
        },
        Qt::QueuedConnection);
}

void callAfterRest(QObject* context, std::chrono::milliseconds delay, std::function<void()> call)
{
    callAfterRest(context, delay, std::move(call), 0);
}

void deleteAfterRest(QObject* object)
{
    callAfterRest(object, std::chrono::milliseconds(1), [object] { object->deleteLater(); });
}

}  // namespace tarn
