#include "FinishWithin.h"

#include "app/state/BackgroundPriority.h"
#include "app/state/PoolThreads.h"
#include "core/storage/CancelledError.h"
#include "core/storage/S3Client.h"
#include "core/storage/S3Error.h"

#include "integration/S3TestBuckets.h"
#include "integration/TestEnvironment.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <latch>
#include <memory>
#include <numeric>
#include <semaphore>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>

using namespace std::chrono_literals;
using tarn::test::finishWithin;

namespace tarn {
namespace {

class Async : public ::testing::Test {
protected:
    QThreadPool m_pool;
};

TEST_F(Async, BackgroundWorkRunsOffTheMainThreadAndComesBackToIt) {
    auto work = [](QThreadPool& pool) -> QCoro::Task<std::pair<QThread*, QThread*>> {
        QThread* worker = co_await inBackground(pool, [] { return QThread::currentThread(); });
        co_return std::pair(worker, QThread::currentThread());
    };
    const auto threads = finishWithin(work(m_pool));
    ASSERT_TRUE(threads);
    EXPECT_NE(threads->first, QThread::currentThread());
    EXPECT_EQ(threads->second, QThread::currentThread());
}

TEST_F(Async, ResultsAreMovedNotCopied) {
    const auto result = finishWithin(inBackground(m_pool, [] { return std::make_unique<int>(7); }));
    ASSERT_TRUE(result && *result);
    EXPECT_EQ(**result, 7);
}

TEST_F(Async, TheWorkKeepsWhatItCapturedUntilItIsDone) {
    const std::string key(100, 'k');  // long enough to live on the heap
    auto work = [](QThreadPool& pool, std::string key) -> QCoro::Task<std::string> {
        auto withSlash = [key = std::move(key)] { return key + "/"; };
        co_return co_await inBackground(pool, withSlash);
    };
    EXPECT_EQ(finishWithin(work(m_pool, key)), key + "/");
}

TEST_F(Async, TheCoreExceptionArrivesAsItWasThrown) {
    try {
        finishWithin(inBackground(m_pool, []() -> int { throw S3Error::requestFailed(503, "<Error/>"); }));
        ADD_FAILURE() << "nothing was thrown";
    } catch (const S3Error& error) {
        EXPECT_EQ(error.kind(), S3Error::Kind::requestFailed);
        EXPECT_EQ(error.statusCode(), 503);
    }
    EXPECT_THROW(finishWithin(inBackground(m_pool, [] { throw CancelledError(); })), CancelledError);
}

// The process's threads, as the kernel knows them. Threads of earlier tests may still
// be on their way out: only threads that were not there before count as made.
std::set<std::string> processThreads() {
    std::set<std::string> threads;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        threads.insert(entry.path().filename().string());
    }
    return threads;
}

std::size_t madeSince(const std::set<std::string>& before) {
    const std::set<std::string> now = processThreads();
    return static_cast<std::size_t>(std::count_if(now.begin(), now.end(), [&](const std::string& thread) {
        return !before.contains(thread);
    }));
}

TEST_F(Async, APoolsThreadsMadeAheadTakeLaterWorkWithoutAThreadMadeForIt) {
    constexpr int kThreads = 4;
    m_pool.setMaxThreadCount(kThreads);
    m_pool.setExpiryTimeout(-1);
    // Not waitForDone(), which ends the pool's threads.
    const auto idle = [this] {
        for (const auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;) {
            if (m_pool.activeThreadCount() == 0) return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    };
    const std::set<std::string> before = processThreads();
    makeThreadsAhead(m_pool);
    ASSERT_TRUE(idle());
    EXPECT_EQ(madeSince(before), std::size_t{kThreads});
    // As many pieces of work as threads, each holding its own until all have one.
    std::latch together(kThreads);
    for (int piece = 0; piece < kThreads; ++piece) {
        m_pool.start([&together] { together.arrive_and_wait(); });
    }
    ASSERT_TRUE(idle());
    EXPECT_EQ(madeSince(before), std::size_t{kThreads});
}

// What is discarded on a pool is let go of on the pool's thread, however soon that
// thread gets to it: here it shares the caller's one processor, where its waking may
// take the processor from the caller in the middle of handing the job over.
TEST_F(Async, WhatIsDiscardedOnAPoolIsLetGoOfOnThePoolsThread) {
    m_pool.setMaxThreadCount(1);
    m_pool.setExpiryTimeout(-1);
    cpu_set_t callers{};
    ASSERT_EQ(sched_getaffinity(0, sizeof callers, &callers), 0);
    cpu_set_t one{};
    CPU_SET(sched_getcpu(), &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    std::binary_semaphore placed(0);
    m_pool.start([&] {
        sched_setaffinity(0, sizeof one, &one);
        placed.release();
    });
    placed.acquire();

    constexpr int count = 200;
    std::vector<std::thread::id> lettingGo(count);
    std::atomic<int> gone = 0;
    struct Token {
        Token(std::thread::id* lettingGo, std::atomic<int>* gone) : lettingGo(lettingGo), gone(gone) {}
        Token(const Token&) = delete;
        Token& operator=(const Token&) = delete;
        ~Token() {
            *lettingGo = std::this_thread::get_id();
            ++*gone;
        }
        std::thread::id* lettingGo;
        std::atomic<int>* gone;
    };
    struct Doomed {
        std::unique_ptr<Token> token;
    };
    for (int at = 0; at < count; ++at) {
        discardOn(m_pool, Doomed{std::make_unique<Token>(&lettingGo[static_cast<std::size_t>(at)], &gone)});
        // The pool's thread waits for work again before the next.
        for (const auto until = std::chrono::steady_clock::now() + 10s;
             gone <= at && std::chrono::steady_clock::now() < until;) {
            std::this_thread::yield();
        }
    }
    sched_setaffinity(0, sizeof callers, &callers);
    ASSERT_EQ(gone, count);
    EXPECT_EQ(std::count(lettingGo.begin(), lettingGo.end(), std::this_thread::get_id()), 0);
}

TEST_F(Async, ALaneRunsItsWorkInOrderOnOneThreadAndComesBackToTheMainThread) {
    WorkLane lane("test-lane");
    std::vector<int> order;  // written on the lane only
    std::vector<std::thread::id> workers;
    std::vector<QThread*> resumedOn;
    auto one = [&](int at) -> QCoro::Task<int> {
        auto work = [&order, &workers, at] {
            order.push_back(at);
            workers.push_back(std::this_thread::get_id());
            return at * 10;
        };
        const int result = co_await inBackground(lane, work);
        resumedOn.push_back(QThread::currentThread());
        co_return result;
    };
    auto all = [&]() -> QCoro::Task<std::vector<int>> {
        // Handed over together: the lane takes them in that order, one at a time.
        std::vector<QCoro::Task<int>> started;
        for (int at = 0; at < 20; ++at) started.push_back(one(at));
        std::vector<int> results;
        for (QCoro::Task<int>& task : started) results.push_back(co_await task);
        co_return results;
    };
    const auto results = finishWithin(all());
    ASSERT_TRUE(results);
    std::vector<int> expected;
    for (int at = 0; at < 20; ++at) expected.push_back(at * 10);
    EXPECT_EQ(*results, expected);
    lane.waitForDone();
    std::vector<int> inOrder(20);
    std::iota(inOrder.begin(), inOrder.end(), 0);
    EXPECT_EQ(order, inOrder);
    ASSERT_EQ(workers.size(), 20U);
    EXPECT_NE(workers.front(), std::this_thread::get_id());
    EXPECT_EQ(std::count(workers.begin(), workers.end(), workers.front()), 20);
    EXPECT_EQ(std::count(resumedOn.begin(), resumedOn.end(), QThread::currentThread()), 20);

    EXPECT_THROW(finishWithin(inBackground(lane, [] { throw CancelledError(); })), CancelledError);
    const auto moved = finishWithin(inBackground(lane, [] { return std::make_unique<int>(7); }));
    ASSERT_TRUE(moved && *moved);
    EXPECT_EQ(**moved, 7);
}

// Background work never takes the processor from the interface thread as it wakes,
// and weighs less than it once it runs; so does a thread it starts (a library's own
// worker): only the interface thread keeps the ordinary claim.
TEST_F(Async, BackgroundThreadsAndTheThreadsTheyStartYieldToTheInterfaceThread) {
    auto fromThePool = [] {
        bool started = false;
        std::thread([&started] { started = yieldsToInterfaceThread(); }).join();
        return std::pair(yieldsToInterfaceThread(), started);
    };
    auto onTheLane = [] { return yieldsToInterfaceThread(); };
    WorkLane lane("test-lane");
    EXPECT_EQ(finishWithin(inBackground(m_pool, fromThePool)), std::pair(true, true));
    EXPECT_EQ(finishWithin(inBackground(lane, onTheLane)), true);
    EXPECT_FALSE(yieldsToInterfaceThread());
}

// Work the user waits for at the network's pace (transfers) keeps the ordinary share,
// and so do the threads it starts (a multipart upload's): beside busy threads it would
// otherwise wait for a processor at every wake-up.
TEST_F(Async, AFullShareLaneAndTheThreadsItStartsKeepTheOrdinaryShare) {
    auto fromTheLane = [] {
        bool started = true;
        std::thread([&started] { started = yieldsToInterfaceThread(); }).join();
        return std::pair(yieldsToInterfaceThread(), started);
    };
    WorkLane lane("test-transfers", WorkLane::Share::full);
    EXPECT_EQ(finishWithin(inBackground(lane, fromTheLane)), std::pair(false, false));
}

TEST_F(Async, ALaneRunsWhatWasHandedOverBeforeItGoes) {
    // The first job holds the lane until the others are all waiting behind it.
    std::binary_semaphore gate(0);
    std::atomic<int> ran = 0;
    struct Counted : WorkLane::Job {
        std::atomic<int>* ran = nullptr;
        std::binary_semaphore* gate = nullptr;
    };
    std::vector<Counted> jobs(50);
    jobs.front().gate = &gate;
    {
        WorkLane lane("test-lane");
        for (Counted& job : jobs) {
            job.ran = &ran;
            job.run = [](WorkLane::Job& base) {
                auto& counted = static_cast<Counted&>(base);
                if (counted.gate != nullptr) counted.gate->acquire();
                ++*counted.ran;
            };
            lane.start(job);
        }
        gate.release();
    }
    EXPECT_EQ(ran, 50);
}

// Handed over while the lane is running the ones before, in bursts it takes together
// and one by one, the jobs run in the order they came; waitForDone returns once every
// job handed over before it has run, and from the lane's own jobs as well.
TEST_F(Async, ALaneKeepsTheOrderOfJobsHandedOverWhileItRuns) {
    struct Numbered : WorkLane::Job {
        int number = 0;
        std::vector<int>* order = nullptr;  // written on the lane only
    };
    constexpr int count = 20000;
    std::vector<Numbered> jobs(count);
    std::vector<int> order;
    order.reserve(count);
    WorkLane lane("test-lane");
    for (int at = 0; at < count; ++at) {
        Numbered& job = jobs[static_cast<std::size_t>(at)];
        job.number = at;
        job.order = &order;
        job.run = [](WorkLane::Job& base) {
            auto& numbered = static_cast<Numbered&>(base);
            numbered.order->push_back(numbered.number);
        };
        lane.start(job);
        if (at % 1000 == 0) {
            // Now and then the lane catches up and waits for more.
            lane.waitForDone();
            EXPECT_EQ(order.size(), static_cast<std::size_t>(at + 1));
        }
    }
    lane.waitForDone();
    std::vector<int> inOrder(count);
    std::iota(inOrder.begin(), inOrder.end(), 0);
    EXPECT_EQ(order, inOrder);
}

// Handed back while the main thread is busy, results wait together; they are taken
// up in the order they came back, and one coroutine running an event loop of its own
// (a dialog's) does not hold up those taken with it.
TEST_F(Async, ResultsHandedBackTogetherResumeInOrderEvenPastAnEventLoopOfTheirOwn) {
    WorkLane lane("test-lane");
    std::vector<int> resumed;
    bool laterRanInsideTheLoop = false;
    auto one = [&](int at) -> QCoro::Task<> {
        auto work = [at] { return at; };
        const int number = co_await inBackground(lane, work);
        resumed.push_back(number);
        if (number == 0) {
            QEventLoop loop;
            QTimer::singleShot(10s, &loop, &QEventLoop::quit);
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
                if (resumed.size() == 50) loop.quit();
            });
            poll.start(1ms);
            loop.exec();
            laterRanInsideTheLoop = resumed.size() == 50;
        }
    };
    auto all = [&]() -> QCoro::Task<> {
        std::vector<QCoro::Task<>> started;
        for (int at = 0; at < 50; ++at) started.push_back(one(at));
        // Every result is back before the main thread looks.
        lane.waitForDone();
        for (QCoro::Task<>& task : started) co_await task;
    };
    ASSERT_TRUE(finishWithin(all(), 20s));
    std::vector<int> inOrder(50);
    std::iota(inOrder.begin(), inOrder.end(), 0);
    EXPECT_EQ(resumed, inOrder);
    EXPECT_TRUE(laterRanInsideTheLoop);
}

// Many threads handing results back at once, each the first of its burst or not: none
// is lost, and each resumes once, on the main thread.
TEST_F(Async, ResultsHandedBackFromManyThreadsAtOnceAllResumeOnTheMainThread) {
    m_pool.setMaxThreadCount(8);
    constexpr int count = 4000;
    int resumedOnMain = 0;
    auto one = [&](int at) -> QCoro::Task<int> {
        auto work = [at] { return at; };
        const int number = co_await inBackground(m_pool, work);
        if (QThread::currentThread() == QCoreApplication::instance()->thread()) ++resumedOnMain;
        co_return number;
    };
    auto all = [&]() -> QCoro::Task<long> {
        std::vector<QCoro::Task<int>> started;
        started.reserve(count);
        for (int at = 0; at < count; ++at) started.push_back(one(at));
        long sum = 0;
        for (QCoro::Task<int>& task : started) sum += co_await task;
        co_return sum;
    };
    EXPECT_EQ(finishWithin(all(), 60s), long{count} * (count - 1) / 2);
    EXPECT_EQ(resumedOnMain, count);
}

TEST_F(Async, ARefusedRequestOfTheRealServerIsCaughtAsAStorageError) {
    TARN_REQUIRE_S3_SERVER(server);
    BucketConfig missing;
    missing.bucketName = test::uniqueBucketName("never-made");
    missing.endpoint = *Url::parse(server.endpoint);
    missing.region = "us-east-1";
    S3Client client;
    const S3Credentials credentials = test::credentialsOf(server);
    try {
        finishWithin(inBackground(m_pool, [&] { return client.listPage(missing, credentials, "", "/", std::nullopt); }));
        ADD_FAILURE() << "listing a missing bucket succeeded";
    } catch (const S3Error& error) {
        EXPECT_EQ(error.statusCode(), 404);
    }
}

TEST_F(Async, ASleepRunsItsWholeTimeUnlessStopped) {
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(finishWithin(stoppableSleep(200ms, {})), true);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 200ms);

    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_EQ(finishWithin(stoppableSleep(1h, stopped.get_token()), 1s), false);
}

TEST_F(Async, AStopRequestEndsASleepAtOnceFromAnyThread) {
    std::stop_source fromMain;
    QTimer::singleShot(50ms, [&] { fromMain.request_stop(); });
    EXPECT_EQ(finishWithin(stoppableSleep(1h, fromMain.get_token()), 5s), false);

    std::stop_source fromWorker;
    std::jthread worker([&] {
        std::this_thread::sleep_for(50ms);
        fromWorker.request_stop();
    });
    EXPECT_EQ(finishWithin(stoppableSleep(1h, fromWorker.get_token()), 5s), false);
}

TEST_F(Async, ADetachedOperationRunsToItsEnd) {
    auto finished = std::make_shared<bool>(false);
    startDetached([](std::shared_ptr<bool> finished) -> QCoro::Task<> {
        co_await stoppableSleep(50ms, {});
        *finished = true;
    }(finished));
    EXPECT_TRUE(QTest::qWaitFor([&] { return *finished; }, 5000));

    // A failure that escapes one is logged, not rethrown into the event loop.
    startDetached([]() -> QCoro::Task<> {
        co_await stoppableSleep(10ms, {});
        throw S3Error::unexpectedResponse();
    }());
    QTest::qWait(100);
}

}  // namespace
}  // namespace tarn
