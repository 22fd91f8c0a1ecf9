#include "app/state/PoolThreads.h"

#include <QThreadPool>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace tarn {

namespace {

// How long the threads already made hold on for the others. A pool makes a thread
// only for work that finds none idle, so each holds its own until all are there; work
// of the pool's own that comes meanwhile waits at most this long behind them.
constexpr std::chrono::milliseconds kGathering{100};

struct Gathering {
    std::mutex mutex;
    std::condition_variable arrived;
    int count = 0;
};

}  // namespace

void makeThreadsAhead(QThreadPool& pool)
{
    const int wanted = pool.maxThreadCount();
    if (wanted <= 0) {
        return;
    }
    auto gathering = std::make_shared<Gathering>();
    const auto hold = [gathering, wanted] {
        std::unique_lock lock(gathering->mutex);
        ++gathering->count;
        gathering->arrived.notify_all();
        gathering->arrived.wait_for(lock, kGathering, [&] { return gathering->count >= wanted; });
    };
    // The pool outlives its work: its destructor waits for it, the starts below included.
    pool.start([&pool, hold, wanted] {
        for (int made = 1; made < wanted; ++made) {
            pool.start(hold);
        }
        hold();
    });
}

}  // namespace tarn
