#pragma once

#include "core/values/IsoDate.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarn {

// How the storage answers' element texts become values. Tolerant: a value that
// does not read is 0, absent or false, never an error.
namespace XmlText {

// Without the whitespace and line breaks at both ends.
std::string_view trimmed(std::string_view text);

// An optional "+" or "-" and decimal digits within the signed 64-bit range; anything
// else (empty, spaces inside, a decimal point, overflow) is 0.
std::int64_t integer(std::string_view text);

// An internet date-time with or without fractional seconds, "Z" or a "+HH:MM" offset,
// or an HTTP date ("Tue, 01 Dec 2020 10:00:00 GMT"), as some servers list dates.
// Absent for a date a TimePoint cannot hold: no date rather than another one.
std::optional<TimePoint> date(std::string_view text);

// True exactly for "true" in any letter case.
bool boolean(std::string_view text);

// Whether a listing says its keys are URL-encoded: <EncodingType> "url", in any
// letter case.
bool isUrlEncoding(std::string_view encodingType);

// A key of a listing sent URL-encoded: "%XX" is the byte XX and "+" a space, as S3
// writes them ("+" itself comes as "%2B"). A "%" not followed by two hex digits stays
// as it is.
std::string urlDecoded(std::string_view text);

// The text of the first element `name` of an error document, trimmed and its entities
// decoded; none when it is missing or empty. Found by a plain text search, not a
// parse: error bodies arrive from proxies and gateways too, and a page that is not
// XML simply has no such element.
std::optional<std::string> errorField(std::string_view body, std::string_view name);

}  // namespace XmlText

}  // namespace tarn
