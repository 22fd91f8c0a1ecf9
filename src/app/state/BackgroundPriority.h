#pragma once

namespace tarn {

// Marks the calling thread as background work, once per thread, and a thread it
// starts (a library's own worker, such as GDBus's) inherits the mark. Background
// threads wake again and again while the interface thread works (a listing's next
// page parsed, a keyring answer read), and the scheduler readily puts one on the
// interface thread's processor. Two things keep it from stopping a frame there:
// - it never takes the processor from a running thread as it wakes (Linux's
//   SCHED_BATCH): its work waits for a free processor or the next tick instead;
// - it weighs a tenth of an ordinary thread (a nice value of 10): a tick that finds
//   both waiting may still give it the processor, but for one tick, after which the
//   interface thread is owed several. At an equal weight it would take turns until
//   it had had as much time as the interface thread, several milliseconds in the
//   middle of a frame's step.
// Where another processor is free, the scheduler moves it there and it runs at full
// speed: it is slowed only beside busy threads of ordinary weight. A thread already
// weighing less keeps its weight. Where the system refuses, nothing changes.
void yieldToInterfaceThread();

// Whether the calling thread is marked so.
bool yieldsToInterfaceThread();

}  // namespace tarn
