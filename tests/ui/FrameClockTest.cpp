/*
 * Checks how FrameClock turns reported pairs of a time in microseconds and a frame count into a
 * predicted frame at a later time, and when it refuses to predict.
 */
#include "ui/window/ServerFrameStrip.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarn {
namespace {

// The moments a display server tells of (microseconds, frame), and what the clock
// then places at a moment to come.
TEST(FrameClock, PlacesFramesToComeOnlyOnceTwoMomentsAgreeOnARate)
{
    struct Case {
        std::string name;
        std::vector<std::pair<std::int64_t, std::uint64_t>> told;
        std::int64_t at;
        std::optional<std::uint64_t> frame;
    };
    // Worked case: 1000 at 10 s and 1060 at 11 s give 60 frames per second, so 12 s from the last
    // pair gives 1060+60=1120. A frame lasts about 16,667 µs, so 8,000 µs past 11 s is under half
    // a frame and stays 1060, while 9,000 µs rounds up to 1061. At 59.94 Hz, 5 s past 5994 adds
    // 299.7, which rounds to 6294.
    const std::vector<Case> cases{
        {"one moment gives no rate", {{10'000'000, 1000}}, 11'000'000, std::nullopt},
        {"two moments too close", {{10'000'000, 1000}, {10'200'000, 1012}}, 11'000'000, std::nullopt},
        {"60 Hz, from the last moment", {{10'000'000, 1000}, {10'200'000, 1012}, {11'000'000, 1060}},
         12'000'000, 1120},
        {"nearest frame, just before half", {{10'000'000, 1000}, {11'000'000, 1060}}, 11'008'000, 1060},
        {"nearest frame, just after half", {{10'000'000, 1000}, {11'000'000, 1060}}, 11'009'000, 1061},
        {"59.94 Hz over a long base", {{0, 0}, {100'000'000, 5994}}, 105'000'000, 6294},
        {"a count that goes back starts over", {{10'000'000, 1000}, {11'000'000, 1060}, {12'000'000, 500}},
         13'000'000, std::nullopt},
        {"a count that jumps starts over", {{10'000'000, 1000}, {11'000'000, 1060}, {12'000'000, 9000}},
         13'000'000, std::nullopt},
        {"and agrees again later", {{10'000'000, 1000}, {11'000'000, 1060}, {12'000'000, 9000}, {13'000'000, 9060}},
         14'000'000, 9120},
        {"not a display's rate", {{10'000'000, 1000}, {12'000'000, 1002}}, 13'000'000, std::nullopt},
        {"the same moment twice", {{10'000'000, 1000}, {10'000'000, 1000}, {10'100'000, 1006}}, 12'000'000,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameClock clock;
        // Each case starts from a fresh clock, so no rate carries over between cases.
        for (const auto& [microseconds, frame] : c.told) clock.note(microseconds, frame);
        EXPECT_EQ(clock.frameAt(c.at), c.frame);
        // knowsRate must agree with frameAt: a rate exists exactly when a frame is predicted.
        EXPECT_EQ(clock.knowsRate(), c.frame.has_value());
    }
}

}  // namespace
}  // namespace tarn
