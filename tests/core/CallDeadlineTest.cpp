#include "core/config/CallDeadline.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

using namespace std::chrono_literals;

namespace tarn {
namespace {

// Whether `cancellable` is cancelled within `limit`, waiting for the cancellation
// itself rather than looking again and again.
bool cancelledWithin(GCancellable* cancellable, std::chrono::seconds limit) {
    struct Signal {
        std::mutex mutex;
        std::condition_variable cancelled;
        bool seen = false;
    } signal;
    const auto onCancel = +[](GCancellable*, gpointer data) {
        auto* signal = static_cast<Signal*>(data);
        const std::lock_guard lock(signal->mutex);
        signal->seen = true;
        signal->cancelled.notify_all();
    };
    const gulong handler = g_cancellable_connect(cancellable, G_CALLBACK(onCancel), &signal, nullptr);
    bool seen = false;
    {
        std::unique_lock lock(signal.mutex);
        seen = signal.cancelled.wait_for(lock, limit, [&] { return signal.seen; });
    }
    g_cancellable_disconnect(cancellable, handler);
    return seen;
}

TEST(CallDeadline, EveryCallIsCancelledAtItsOwnDeadlineOnlyWhileItLasts) {
    // A far deadline first: the watch, asleep until it, wakes for a nearer one.
    const CallDeadline far(1h);
    const CallDeadline near(50ms);
    ASSERT_TRUE(cancelledWithin(near.cancellable(), 20s));
    EXPECT_TRUE(near.expired());
    EXPECT_FALSE(far.expired());
    EXPECT_FALSE(g_cancellable_is_cancelled(far.cancellable()));

    // Calls that ended before their time are let go of: only the one still under way
    // is cancelled once their times have passed.
    auto ended = std::make_unique<std::vector<std::unique_ptr<CallDeadline>>>();
    for (int i = 0; i < 50; ++i) ended->push_back(std::make_unique<CallDeadline>(20ms));
    ended.reset();
    const CallDeadline later(100ms);
    EXPECT_TRUE(cancelledWithin(later.cancellable(), 20s));
    EXPECT_TRUE(later.expired());
    EXPECT_FALSE(far.expired());
}

}  // namespace
}  // namespace tarn
