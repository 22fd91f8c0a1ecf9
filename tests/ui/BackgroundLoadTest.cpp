#include "ui/preview/BackgroundLoad.h"

#include <QObject>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace tarn {
namespace {

// On a pool of one thread, a load dropped while it waits for its turn never runs, and
// the one after it does; a result comes on the receiver's thread.
TEST(BackgroundLoad, WorkDroppedBeforeItsTurnNeverRunsAndTheNextOneDoes)
{
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    QSemaphore release;
    pool.start([&release] { release.acquire(); });

    auto receiver = std::make_unique<QObject>();
    std::atomic<bool> droppedRan = false;
    auto droppedWork = [&droppedRan] {
        droppedRan = true;
        return 1;
    };
    QObject* dropped =
        loadInBackground(pool, receiver.get(), droppedWork, [](int) { ADD_FAILURE() << "a result of dropped work"; });
    int result = 0;
    QThread* resultThread = nullptr;
    loadInBackground(pool, receiver.get(), [] { return 2; }, [&](int value) {
        result = value;
        resultThread = QThread::currentThread();
    });
    delete dropped;
    release.release();

    EXPECT_TRUE(QTest::qWaitFor([&] { return result != 0; }, 5000));
    EXPECT_EQ(result, 2);
    EXPECT_EQ(resultThread, receiver->thread());
    EXPECT_FALSE(droppedRan);
    EXPECT_TRUE(pool.waitForDone(5000));
}

// The thread that lays pages out stays: the fonts it loaded stay loaded with it.
TEST(BackgroundLoad, ThePageLayoutThreadIsOneAndStays)
{
    QThreadPool& pool = pageLayoutPool();
    EXPECT_EQ(pool.maxThreadCount(), 1);
    EXPECT_LT(pool.expiryTimeout(), 0);
    EXPECT_EQ(&pageLayoutPool(), &pool);
}

}  // namespace
}  // namespace tarn
