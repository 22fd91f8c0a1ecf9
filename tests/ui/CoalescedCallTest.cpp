#include "ui/WindowFixture.h"
#include "ui/window/CoalescedCall.h"

#include <QElapsedTimer>
#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

namespace tarn {
namespace {

TEST(CoalescedCall, RunsOncePerBurstOnALaterTurnAndNeverAfterItsContext)
{
    int calls = 0;
    auto context = std::make_unique<QObject>();
    CoalescedCall call(context.get(), [&calls] { ++calls; });
    call.request();
    call.request();
    call.request();
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(call.isPending());
    test::settle();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(call.isPending());

    call.request();
    test::settle();
    EXPECT_EQ(calls, 2);

    call.request();
    context.reset();
    test::settle();
    EXPECT_EQ(calls, 2);
}

TEST(CoalescedCall, WithADelayRunsOncePerBurstNoSoonerAndGoesWithItsContext)
{
    struct Follower : QObject {
        QElapsedTimer sinceRequest;
        std::vector<qint64> ranAfter;
        CoalescedCall call{this, [this] { ranAfter.push_back(sinceRequest.elapsed()); }, std::chrono::milliseconds(16)};
    };
    auto follower = std::make_unique<Follower>();
    follower->sinceRequest.start();
    follower->call.request();
    follower->call.request();
    EXPECT_EQ(CoalescedCall::delayedPending(), 1);
    test::settle();
    ASSERT_EQ(follower->ranAfter.size(), 1U);
    EXPECT_GE(follower->ranAfter[0], 16);
    EXPECT_FALSE(follower->call.isPending());
    EXPECT_EQ(CoalescedCall::delayedPending(), 0);

    // A turn that outlasts the delay does not bring the call into the next turn at
    // once: the loop rests first, as it would to send a long frame.
    follower->call.request();
    QThread::msleep(30);
    QCoreApplication::processEvents();
    EXPECT_EQ(follower->ranAfter.size(), 1U);
    test::settle();
    EXPECT_EQ(follower->ranAfter.size(), 2U);

    // Other work on the loop (another frame) that outlasts the delay after it began
    // does not take the call into its step either: the call waits for the next rest.
    QElapsedTimer sinceWork;
    follower->call.request();
    QTimer::singleShot(std::chrono::milliseconds(3), Qt::PreciseTimer, [&sinceWork] {
        QThread::msleep(40);
        sinceWork.start();
    });
    test::settle();
    ASSERT_EQ(follower->ranAfter.size(), 3U);
    ASSERT_TRUE(sinceWork.isValid());
    EXPECT_GE(follower->ranAfter[2] - (follower->sinceRequest.elapsed() - sinceWork.elapsed()), 15);

    // Gone before its time, the context takes the waiting call with it, and nothing
    // is left for anyone to wait for.
    follower->call.request();
    EXPECT_EQ(CoalescedCall::delayedPending(), 1);
    follower.reset();
    EXPECT_EQ(CoalescedCall::delayedPending(), 0);
    test::settle();
}

}  // namespace
}  // namespace tarn
