#include "ui/window/CoalescedCall.h"

#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <utility>

namespace tarn {

namespace {

int s_delayedPending = 0;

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
    // The first timer is due within the turn running now, but runs only in a turn of
    // its own, once this one is over; the delay starts there.
    QTimer::singleShot(std::chrono::milliseconds(1), Qt::PreciseTimer, context,
                       [context, delay, call = std::move(call)]() mutable {
                           QTimer::singleShot(delay, Qt::PreciseTimer, context, std::move(call));
                       });
}

void deleteAfterRest(QObject* object)
{
    callAfterRest(object, std::chrono::milliseconds(1), [object] { object->deleteLater(); });
}

}  // namespace tarn
