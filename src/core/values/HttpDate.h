#pragma once

#include "core/values/IsoDate.h"

#include <optional>
#include <string_view>

namespace tarn {

// HTTP dates in their one current form, "Wed, 21 Oct 2015 07:28:00 GMT" (RFC 1123 in
// English, in GMT): the answer's "Date" header, "Retry-After", and the dates some
// servers write into their listings.
namespace HttpDate {

// Absent for any other text: another form, another zone, a day or time out of range.
// Any year the form can write is read (a stranger's "9999" too): the caller judges it.
std::optional<Seconds> parse(std::string_view text);

}  // namespace HttpDate

}  // namespace tarn
