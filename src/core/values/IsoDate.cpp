/*
 * Converts between proleptic Gregorian dates and counts of days or seconds since 1970, and reads
 * and writes the ISO form. parsed() does the shared reading: fixed positions for the date and
 * time, then an optional fraction kept apart as nanoseconds, then a zone or offset. Its result is
 * whole Seconds, so any year fits. parse() narrows those Seconds to a TimePoint through
 * timePoint() and adds the fraction, while parseSeconds() stops at the Seconds. format() goes the
 * other way, splitting seconds into days and a second of the day and turning the days into a date
 * with civilFromDays().
 */
#include "core/values/IsoDate.h"

#include <cstdint>
#include <cstdio>

namespace tarn::IsoDate {

namespace {

// A month of 1 to 12 and a day of 1 to 31, in a year that may be negative or beyond 9999.
struct CivilDate {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// Howard Hinnant's algorithms: exact for every date, independent of time_t limits.
CivilDate civilFromDays(std::int64_t days) {
    // Years here run from March to February (monthIndex 0 below is March), so a leap day is the
    // last day of its year; an era is a 400-year cycle of 146097 days.
    days += 719468;
    // Floor division for negative counts, so a day before the first era falls into era -1 instead
    // of rounding toward zero.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<std::uint64_t>(days - era * 146097);
    // Takes out the era's leap days to get the year within the era, 0 to 399.
    const std::uint64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t year = static_cast<std::int64_t>(yearOfEra) + era * 400;
    const std::uint64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::uint64_t monthIndex = (5 * dayOfYear + 2) / 153;
    const auto day = static_cast<unsigned>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    // monthIndex 10 and 11 are January and February, which belong to the next civil year, hence
    // the year + 1 below.
    const auto month = static_cast<unsigned>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    return {month <= 2 ? year + 1 : year, month, day};
}

// Reads exactly `count` decimal digits at `pos`.
std::optional<int> digits(std::string_view text, std::size_t pos, std::size_t count) {
    // Also rejects a text too short for the field, so once a call succeeds its characters up to
    // pos + count - 1 exist.
    if (pos + count > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

bool isLeapYear(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

}  // namespace

std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    // January and February count as the end of the previous year, the same March-based year that
    // civilFromDays uses.
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<std::uint64_t>(year - era * 400);
    const std::uint64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::uint64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

unsigned daysInMonth(std::int64_t year, unsigned month) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Expects a month of 1 to 12, which indexes the table directly.
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

std::string format(TimePoint time) {
    const auto seconds = std::chrono::floor<std::chrono::seconds>(time).time_since_epoch().count();
    // Example: one second before the epoch, -1, gives 0 days and a secondOfDay of -1 by truncating
    // division; the correction makes it day -1 at 86399, written 1969-12-31T23:59:59Z.
    std::int64_t days = seconds / 86400;
    std::int64_t secondOfDay = seconds % 86400;
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    const CivilDate date = civilFromDays(days);
    char buffer[64];
    // %04lld pads years below 1000 to four digits; a negative or five-digit year is written
    // longer, as it is.
    std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02d:%02d:%02dZ", static_cast<long long>(date.year),
                  date.month, date.day, static_cast<int>(secondOfDay / 3600),
                  static_cast<int>(secondOfDay / 60 % 60), static_cast<int>(secondOfDay % 60));
    return buffer;
}

namespace {

// Whole seconds and the fraction kept apart, so a year outside the TimePoint range still parses to
// Seconds.
struct ParsedDate {
    Seconds time;
    std::chrono::nanoseconds fraction;
};

std::optional<ParsedDate> parsed(std::string_view text, Fractions fractions) {
    // Once all six fields read, the text has at least 19 characters, so the separator indexes
    // checked below stay inside it.
    const auto year = digits(text, 0, 4);
    const auto month = digits(text, 5, 2);
    const auto day = digits(text, 8, 2);
    const auto hour = digits(text, 11, 2);
    const auto minute = digits(text, 14, 2);
    const auto second = digits(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    if (text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != 't') || text[13] != ':' ||
        text[16] != ':') {
        return std::nullopt;
    }
    if (*month < 1 || *month > 12 || *day < 1 ||
        static_cast<unsigned>(*day) > daysInMonth(*year, static_cast<unsigned>(*month)) || *hour > 23 ||
        *minute > 59 || *second > 59) {
        return std::nullopt;
    }

    std::size_t pos = 19;
    std::chrono::nanoseconds fraction{0};
    if (pos < text.size() && text[pos] == '.') {
        if (fractions == Fractions::reject) return std::nullopt;
        ++pos;
        const std::size_t start = pos;
        std::int64_t nanos = 0;
        int scale = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            // Digits past the ninth are consumed but ignored, which truncates below a nanosecond.
            if (scale < 9) {
                nanos = nanos * 10 + (text[pos] - '0');
                ++scale;
            }
            ++pos;
        }
        // A "." with no digit after it is rejected.
        if (pos == start) return std::nullopt;
        // Scales to nanoseconds: ".5" reads 5 with a scale of 1 and becomes 500000000.
        for (; scale < 9; ++scale) nanos *= 10;
        fraction = std::chrono::nanoseconds(nanos);
    }

    std::int64_t offsetSeconds = 0;
    if (pos < text.size() && (text[pos] == 'Z' || text[pos] == 'z')) {
        ++pos;
    } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        const auto offsetHours = digits(text, pos + 1, 2);
        const auto offsetMinutes = digits(text, pos + 4, 2);
        if (!offsetHours || !offsetMinutes || pos + 3 >= text.size() || text[pos + 3] != ':' || *offsetHours > 23 ||
            *offsetMinutes > 59) {
            return std::nullopt;
        }
        // Example: "08:30:00+05:30" gives an offset of 19800 seconds, which is subtracted below,
        // so the time is 03:00:00Z.
        offsetSeconds = (*offsetHours * 3600 + *offsetMinutes * 60) * (text[pos] == '-' ? -1 : 1);
        pos += 6;
    } else {
        return std::nullopt;
    }
    // Nothing may follow the zone.
    if (pos != text.size()) return std::nullopt;

    const std::int64_t days = daysFromCivil(*year, static_cast<unsigned>(*month), static_cast<unsigned>(*day));
    const std::int64_t seconds = days * 86400 + *hour * 3600 + *minute * 60 + *second - offsetSeconds;
    return ParsedDate{Seconds(std::chrono::seconds(seconds)), fraction};
}

}  // namespace

std::optional<TimePoint> parse(std::string_view text, Fractions fractions) {
    const std::optional<ParsedDate> date = parsed(text, fractions);
    if (!date) return std::nullopt;
    const std::optional<TimePoint> whole = timePoint(date->time);
    // The last second TimePoint holds may have no room for a fraction.
    if (!whole || *whole > TimePoint::max() - date->fraction) return std::nullopt;
    return *whole + date->fraction;
}

std::optional<Seconds> parseSeconds(std::string_view text, Fractions fractions) {
    const std::optional<ParsedDate> date = parsed(text, fractions);
    if (!date) return std::nullopt;
    return date->time;
}

std::optional<TimePoint> timePoint(Seconds time) {
    // The bounds are rounded inward, so every whole second between them converts without leaving
    // the TimePoint range.
    constexpr auto kEarliest = std::chrono::ceil<std::chrono::seconds>(TimePoint::min().time_since_epoch());
    constexpr auto kLatest = std::chrono::floor<std::chrono::seconds>(TimePoint::max().time_since_epoch());
    if (time.time_since_epoch() < kEarliest || time.time_since_epoch() > kLatest) return std::nullopt;
    return TimePoint(time.time_since_epoch());
}

}  // namespace tarn::IsoDate
