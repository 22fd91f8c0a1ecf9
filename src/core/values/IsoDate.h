#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tarn {

// A time on this computer's clock, to the nanosecond: from 1677 to 2262.
using TimePoint = std::chrono::system_clock::time_point;
// A time to the second, for any date the date forms can write (years 0 to 9999 and
// far beyond): what a stranger's date is read into before it is judged.
using Seconds = std::chrono::sys_seconds;

// ISO-8601 internet dates in UTC ("2024-05-01T08:30:00Z"), the one date form of the
// configuration file, the log and the storage listings.
namespace IsoDate {

// Whole seconds, rounded down (also before 1970), with a trailing "Z".
std::string format(TimePoint time);

enum class Fractions { reject, accept };

// "YYYY-MM-DDTHH:MM:SS" followed by "Z" or a "+HH:MM"/"-HH:MM" offset. Fractional
// seconds are accepted only when asked for (listings carry them, the configuration
// file must not). Absent also for a date a TimePoint cannot hold (see timePoint).
std::optional<TimePoint> parse(std::string_view text, Fractions fractions = Fractions::reject);
// The same date to the second (a fraction dropped), whatever its year.
std::optional<Seconds> parseSeconds(std::string_view text, Fractions fractions = Fractions::reject);

// The time as a TimePoint; absent before 1677 or after 2262, where one would wrap
// round to another date.
std::optional<TimePoint> timePoint(Seconds time);

// Days since 1970-01-01 of a proleptic Gregorian date, for callers that assemble
// dates from other formats (HTTP dates).
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day);
// Days of a month (1-12) of a proleptic Gregorian year.
unsigned daysInMonth(std::int64_t year, unsigned month);

}  // namespace IsoDate

}  // namespace tarn
