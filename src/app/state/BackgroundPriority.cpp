#include "app/state/BackgroundPriority.h"

#include <sched.h>

namespace tarn {

void yieldToInterfaceThread() {
    thread_local bool marked = false;
    if (marked) return;
    marked = true;
    const sched_param none{};
    // Zero: this thread alone, not the process.
    sched_setscheduler(0, SCHED_BATCH, &none);
}

bool yieldsToInterfaceThread() { return sched_getscheduler(0) == SCHED_BATCH; }

}  // namespace tarn
