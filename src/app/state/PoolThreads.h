#pragma once

#include "app/state/BackgroundPriority.h"

#include <QThreadPool>

#include <memory>
#include <utility>

namespace tarn {

// Makes every thread `pool` may run, now, so that work handed over later in a step of
// the interface finds one waiting. A thread made in such a step costs it about a
// millisecond, and at times far more: its stack is mapped under the lock of the
// process's memory map, which any other thread letting go of a large block holds.
// All but the first are made from a thread of the pool's own, so this costs the caller
// one. For pools whose threads are kept (no expiry); a pool given work meanwhile makes
// the rest as it needs them.
void makeThreadsAhead(QThreadPool& pool);

// Lets go of `doomed` on a thread of `pool`: a listing of a million objects takes tens
// of milliseconds of frees and unmapping. The job holds the only reference, so the
// pool's thread is the one that lets go of it even when, woken on the caller's
// processor, it runs before the caller has returned.
template <class T>
void discardOn(QThreadPool& pool, T doomed) {
    pool.start([held = std::make_shared<T>(std::move(doomed))]() mutable {
        yieldToInterfaceThread();
        held.reset();
    });
}

}  // namespace tarn
