#pragma once

#include <QPointer>

#include <chrono>
#include <functional>

class QObject;

namespace tarn {

// A call that many changes ask for and that runs once for all of them, on a later
// turn of the event loop: a view that follows several of the state's signals
// recomputes once per burst, and never inside the signal that told it. Meant as a
// member of its context object; nothing runs once the context is gone.
//
// With a `delay`, the call waits for the turn of the event loop that asked for it to
// end, the frame it made sent, and then for `delay` more, the loop at rest. A view
// that follows what another has just changed on the screen so takes the frame after
// that one's rather than make one frame of both, twice as long in the making and in
// the sending. Counted from the request instead, the delay could run out within a
// long turn, and the call would come at once, in the same stretch of work.
class CoalescedCall {
public:
    CoalescedCall(QObject* context, std::function<void()> call,
                  std::chrono::milliseconds delay = std::chrono::milliseconds(0));
    ~CoalescedCall();
    CoalescedCall(const CoalescedCall&) = delete;
    CoalescedCall& operator=(const CoalescedCall&) = delete;

    void request();
    bool isPending() const { return m_pending; }
    // How many calls with a delay are waiting to run, in the whole program: what is
    // still to come once the events due have run (the main thread's only).
    static int delayedPending();

private:
    QPointer<QObject> m_context;
    std::function<void()> m_call;
    std::chrono::milliseconds m_delay;
    bool m_pending = false;
};

// Calls `call` once the turn of the event loop running now has ended and the loop
// has rested `delay` more: a timer due at once, or a posted call, would run before the
// loop rests. The turn running now may outlast any delay, so the timer armed here only
// arms the one that calls; and when other work outlasted the delay meanwhile (the
// timer ran late), the call waits for another rest, a few times at most. Nothing runs
// once `context` is gone.
void callAfterRest(QObject* context, std::chrono::milliseconds delay, std::function<void()> call);

// Deletes `object` once the turn running now has ended and the loop has rested: a
// widget whose going joins a thread of its own (a PDF view's renderer) or takes a
// library's state down is not to be waited for in the step that replaced it.
void deleteAfterRest(QObject* object);

}  // namespace tarn
