#include "app/state/BackgroundPriority.h"

#include <cerrno>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace tarn {

namespace {

constexpr int kBackgroundNice = 10;

// Linux keeps a nice value per thread: by the thread's id, this thread alone.
int niceOfThisThread() {
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    return errno == 0 ? nice : 0;
}

}  // namespace

void yieldToInterfaceThread() {
    thread_local bool marked = false;
    if (marked) return;
    marked = true;
    const sched_param none{};
    // Zero: this thread alone, not the process.
    sched_setscheduler(0, SCHED_BATCH, &none);
    if (niceOfThisThread() < kBackgroundNice) {
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kBackgroundNice);
    }
}

bool yieldsToInterfaceThread() {
    return sched_getscheduler(0) == SCHED_BATCH && niceOfThisThread() >= kBackgroundNice;
}

}  // namespace tarn
