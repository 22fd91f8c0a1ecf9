#pragma once

#include "core/values/IsoDate.h"

#include <optional>
#include <string_view>

namespace tarn {

// HTTP dates ("Wed, 21 Oct 2015 07:28:00 GMT"): the form of Retry-After, and of the
// dates some servers write into their listings.
namespace HttpDate {

// "EEE, dd MMM yyyy HH:mm:ss" in English, then "GMT" or "UTC": the one form servers
// send (RFC 1123). Absent for anything else.
std::optional<TimePoint> parse(std::string_view text);

}  // namespace HttpDate

}  // namespace tarn
