#include "ui/preview/BackgroundLoad.h"

#include <QImage>
#include <QObject>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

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

// Qt scales a large picture smoothly in pieces on its global pool, and the thread
// that asked waits for them: with every thread of the previews' loads busy (files
// being read and decoded), a frame's picture is still scaled at once.
TEST(BackgroundLoad, AFramesPictureIsScaledWhileEveryLoadIsBusy)
{
    const int busy = std::max(QThreadPool::globalInstance()->maxThreadCount(), previewLoadPool().maxThreadCount());
    QSemaphore release;
    std::atomic<int> started = 0;
    auto receiver = std::make_unique<QObject>();
    for (int i = 0; i < busy; ++i) {
        loadInBackground(receiver.get(), [&] {
            ++started;
            release.acquire();
            return 0;
        }, [](int) {});
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return started == previewLoadPool().maxThreadCount(); }, 5000));

    // Lets the loads go after a while whatever happens, so that a frame that waits for
    // them ends the test rather than hangs it.
    std::mutex lock;
    std::condition_variable changed;
    bool scaled = false;
    bool outwaited = false;
    std::thread watchdog([&] {
        std::unique_lock held(lock);
        outwaited = !changed.wait_for(held, std::chrono::seconds(10), [&] { return scaled; });
        release.release(busy);
    });
    QImage picture(1600, 1200, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::darkCyan);
    const QImage shown = picture.scaled(800, 600, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    {
        const std::lock_guard held(lock);
        scaled = true;
    }
    changed.notify_all();
    watchdog.join();
    EXPECT_FALSE(outwaited) << "the picture was scaled only once the loads were let go";
    EXPECT_EQ(shown.size(), QSize(800, 600));
    EXPECT_TRUE(previewLoadPool().waitForDone(5000));
}

}  // namespace
}  // namespace tarn
