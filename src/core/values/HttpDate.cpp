/*
 * Reads the one fixed-width HTTP date form by position. The separators are checked at their
 * offsets first. Each field is then read from its own slice and validated, and the result is
 * turned into seconds since 1970 through IsoDate::daysFromCivil.
 */
#include "core/values/HttpDate.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <span>

namespace tarn::HttpDate {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Every character must be a digit, and the slices are two or four long, so the value cannot
// overflow an int.
std::optional<int> fixedNumber(std::string_view text) {
    if (text.empty()) return std::nullopt;
    int value = 0;
    for (const char c : text) {
        if (!isDigit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::optional<int> indexOf(std::string_view name, std::span<const std::string_view> names) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) return static_cast<int>(i);
    }
    return std::nullopt;
}

}  // namespace

std::optional<Seconds> parse(std::string_view text) {
    static constexpr std::array<std::string_view, 7> kDays = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // "Wed, 21 Oct 2015 07:28:00 GMT": 29 characters, fields at fixed places.
    if (text.size() != 29 || text.substr(3, 2) != ", " || text[7] != ' ' || text[11] != ' ' || text[16] != ' ' ||
        text[19] != ':' || text[22] != ':' || text[25] != ' ') {
        return std::nullopt;
    }
    const std::string_view zone = text.substr(26);
    // The day name only has to be one of the seven; it is not compared with the date.
    if (!indexOf(text.substr(0, 3), kDays) || (zone != "GMT" && zone != "UTC")) return std::nullopt;
    const std::optional<int> month = indexOf(text.substr(8, 3), kMonths);
    const std::optional<int> day = fixedNumber(text.substr(5, 2));
    const std::optional<int> year = fixedNumber(text.substr(12, 4));
    const std::optional<int> hour = fixedNumber(text.substr(17, 2));
    const std::optional<int> minute = fixedNumber(text.substr(20, 2));
    const std::optional<int> second = fixedNumber(text.substr(23, 2));
    if (!month || !day || !year || !hour || !minute || !second) return std::nullopt;
    // indexOf gives 0 for "Jan", so the calendar month is one more.
    const auto monthDays = static_cast<int>(IsoDate::daysInMonth(*year, static_cast<unsigned>(*month + 1)));
    // A second of 60 is let through and simply adds a minute: "23:59:60" reads as 00:00:00 of the
    // next day.
    if (*day < 1 || *day > monthDays || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;

    const std::int64_t days =
        IsoDate::daysFromCivil(*year, static_cast<unsigned>(*month + 1), static_cast<unsigned>(*day));
    // Example: "Thu, 01 Jan 1970 00:01:05 GMT" gives 0 days and 65 seconds.
    const std::int64_t seconds = days * 86400 + *hour * 3600 + *minute * 60 + *second;
    return Seconds(std::chrono::seconds(seconds));
}

}  // namespace tarn::HttpDate
