/*
 * Bridges an alert sheet's answered signal to a suspended coroutine. await_ready finishes at once
 * for a sheet already gone (declined) or already answered. Otherwise await_suspend stores the
 * handle and connects the signal, and the queued resume lets await_resume read the stored answer.
 */
#include "ui/window/AlertAwaiter.h"

#include "ui/sheets/AlertSheet.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace tarn {

// Shared with the signal's lambda, so the answer and the handle outlive the awaiter object itself.
struct AlertAwaiter::Outcome {
    bool confirmed = false;
    std::coroutine_handle<> waiting;
};

AlertAwaiter::AlertAwaiter(AlertSheet* sheet)
    : m_sheet(sheet)
    , m_outcome(std::make_shared<Outcome>())
{
}

bool AlertAwaiter::await_ready() const noexcept
{
    if (m_sheet.isNull()) {
        return true;
    }
    if (m_sheet->isAnswered()) {
        m_outcome->confirmed = m_sheet->isConfirmed();
        return true;
    }
    return false;
}

void AlertAwaiter::await_suspend(std::coroutine_handle<> waiting)
{
    m_outcome->waiting = waiting;
    // The sheet says its answer once, also when it goes unanswered; the application
    // outlives it as the connection's context.
    QObject::connect(m_sheet, &AlertSheet::answered, QCoreApplication::instance(),
                     [outcome = m_outcome](bool confirmed) {
                         outcome->confirmed = confirmed;
                         QMetaObject::invokeMethod(
                             QCoreApplication::instance(), [handle = outcome->waiting] { handle.resume(); },
                             Qt::QueuedConnection);
                     });
}

bool AlertAwaiter::await_resume() const noexcept
{
    return m_outcome->confirmed;
}

}  // namespace tarn
