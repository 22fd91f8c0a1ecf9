/*
 * Checks the IsoDate conversions between TimePoint and the internet date form. format writes whole
 * UTC seconds ending in Z. parse reads text with a Z or a ±hh:mm offset and refuses fractions
 * unless Fractions::accept is passed. parseSeconds and timePoint cover dates beyond what a
 * TimePoint holds: such dates are read as Seconds and refused when narrowed, never wrapped.
 */
#include "core/values/IsoDate.h"

#include <gtest/gtest.h>

using namespace std::chrono;
using tarn::TimePoint;
namespace IsoDate = tarn::IsoDate;

namespace {
// Builds a TimePoint a whole number of seconds from the epoch; negative values fall before 1970.
TimePoint at(std::int64_t secondsSinceEpoch) { return TimePoint(seconds(secondsSinceEpoch)); }
}  // namespace

TEST(IsoDate, FormatsWholeSecondsInUtc) {
    EXPECT_EQ(IsoDate::format(at(0)), "1970-01-01T00:00:00Z");
    EXPECT_EQ(IsoDate::format(at(1369353600)), "2013-05-24T00:00:00Z");
    EXPECT_EQ(IsoDate::format(at(951782400)), "2000-02-29T00:00:00Z");
    // The 999 ms are dropped, not rounded up to the next second.
    EXPECT_EQ(IsoDate::format(at(1369353600) + milliseconds(999)), "2013-05-24T00:00:00Z");
    // Before 1970 the fraction still rounds down, to the earlier second.
    EXPECT_EQ(IsoDate::format(at(-1) + milliseconds(500)), "1969-12-31T23:59:59Z");
}

TEST(IsoDate, ParsesTheInternetForm) {
    EXPECT_EQ(IsoDate::parse("2013-05-24T00:00:00Z"), at(1369353600));
    // The offset is subtracted to reach UTC: 08:00 at +08:00, and 22:30 the day before at -01:30,
    // both land on 00:00Z.
    EXPECT_EQ(IsoDate::parse("2013-05-24T08:00:00+08:00"), at(1369353600));
    EXPECT_EQ(IsoDate::parse("2013-05-23T22:30:00-01:30"), at(1369353600));
    EXPECT_EQ(IsoDate::parse("1969-12-31T23:59:59Z"), at(-1));
    EXPECT_EQ(IsoDate::parse("2024-02-29T12:00:00Z"), at(1709208000));
}

TEST(IsoDate, FractionsOnlyWhenAsked) {
    // Without Fractions::accept, even a zero fraction makes parse return nothing.
    EXPECT_FALSE(IsoDate::parse("2009-10-12T17:50:30.000Z"));
    EXPECT_EQ(IsoDate::parse("2009-10-12T17:50:30.250Z", IsoDate::Fractions::accept),
              at(1255369830) + milliseconds(250));
}

TEST(IsoDate, RejectsMalformedDates) {
    for (const char* text : {"", "2013-05-24", "2013-05-24T00:00:00", "2013-05-24 00:00:00Z", "2013-13-01T00:00:00Z",
                             "2023-02-29T00:00:00Z", "2013-05-24T24:00:00Z", "2013-05-24T00:00:00Zjunk",
                             "2013-05-24T00:00:00.Z", "13-05-24T00:00:00Z", "2013-05-24T00:00:00+0800"}) {
        // Each is refused even with fractions accepted; streaming the text names the case that
        // fails.
        EXPECT_FALSE(IsoDate::parse(text, IsoDate::Fractions::accept)) << text;
    }
}

TEST(IsoDate, DatesBeyondWhatATimePointHoldsAreReadToTheSecondAndNeverWrapRound) {
    // 9999-12-31T23:59:59Z and 1600-01-01T00:00:00Z.
    EXPECT_EQ(IsoDate::parseSeconds("9999-12-31T23:59:59Z"), tarn::Seconds(seconds(253402300799)));
    // parseSeconds drops the half second and keeps a whole second that a TimePoint could not hold.
    EXPECT_EQ(IsoDate::parseSeconds("1600-01-01T00:00:00.5Z", IsoDate::Fractions::accept),
              tarn::Seconds(seconds(-11676096000)));
    EXPECT_FALSE(IsoDate::parse("9999-12-31T23:59:59Z"));
    EXPECT_FALSE(IsoDate::parse("1600-01-01T00:00:00Z"));
    // The last second a TimePoint holds, and the one after it.
    EXPECT_EQ(IsoDate::parse("2262-04-11T23:47:16Z"), at(9223372036));
    EXPECT_FALSE(IsoDate::parse("2262-04-11T23:47:17Z"));
    // Adding 0.9 s to the last second a TimePoint holds goes past it, so this fails instead of
    // wrapping.
    EXPECT_FALSE(IsoDate::parse("2262-04-11T23:47:16.9Z", IsoDate::Fractions::accept));
    EXPECT_EQ(IsoDate::timePoint(tarn::Seconds(seconds(0))), at(0));
    EXPECT_FALSE(IsoDate::timePoint(tarn::Seconds(seconds(253402300799))));
}
