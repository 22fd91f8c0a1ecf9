#pragma once

namespace tarn {

// Marks the calling thread as background work, once per thread: the scheduler then
// never lets it take the processor from a running thread as it wakes (Linux's
// SCHED_BATCH), and a thread it starts (a library's own worker, such as GDBus's)
// inherits that. Background threads wake again and again while the interface thread
// works (a listing's next page parsed, a keyring answer read), and each wake-up on
// the interface thread's processor otherwise stopped it mid-frame. Their work then
// waits for a free processor or the next tick instead, a millisecond at most. Where
// the system refuses, nothing changes.
void yieldToInterfaceThread();

// Whether the calling thread is marked so.
bool yieldsToInterfaceThread();

}  // namespace tarn
