#pragma once

class QThreadPool;

namespace tarn {

// Makes every thread `pool` may run, now, so that work handed over later in a step of
// the interface finds one waiting. A thread made in such a step costs it about a
// millisecond, and at times far more: its stack is mapped under the lock of the
// process's memory map, which any other thread letting go of a large block holds.
// All but the first are made from a thread of the pool's own, so this costs the caller
// one. For pools whose threads are kept (no expiry); a pool given work meanwhile makes
// the rest as it needs them.
void makeThreadsAhead(QThreadPool& pool);

}  // namespace tarn
