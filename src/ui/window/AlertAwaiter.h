#pragma once

#include <QPointer>

#include <coroutine>
#include <memory>

namespace tarn {

class AlertSheet;

// Lets a coroutine wait for an alert sheet's answer while the event loop keeps
// running, without a nested loop. An alert destroyed unanswered counts as declined.
// The coroutine resumes on a later turn of the event loop, never inside the sheet's
// own handlers or its destruction.
//
// Name it before awaiting it (g++ 12 destroys a temporary made in a co_await
// statement twice):  AlertAwaiter answered(sheet); const bool yes = co_await answered;
class AlertAwaiter {
public:
    explicit AlertAwaiter(AlertSheet* sheet);

    bool await_ready() const noexcept;
    void await_suspend(std::coroutine_handle<> waiting);
    bool await_resume() const noexcept;

private:
    struct Outcome;

    QPointer<AlertSheet> m_sheet;
    std::shared_ptr<Outcome> m_outcome;
};

}  // namespace tarn
