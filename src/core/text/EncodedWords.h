#pragma once

#include <string>
#include <string_view>

namespace tarn {

// Header values written as RFC 2047 encoded words ("=?UTF-8?B?5YyX5Lqs?=",
// "=?utf-8?Q?caf=C3=A9?="): the form S3 gives user metadata that is not ASCII.
namespace EncodedWords {

// `value` with its encoded words decoded, in UTF-8. Words in UTF-8, US-ASCII or
// ISO-8859-1, in the B or the Q encoding, are decoded; the white space between two
// adjacent words goes with them. A value without words, a word in another character
// set, or one that does not decode to valid UTF-8 stays as it is. Values come from
// whoever wrote the object: the time taken grows with the value's length alone,
// however its words are formed, and a word longer than the 75 characters of the
// RFC (as some servers write a long value) still decodes.
std::string decoded(std::string_view value);

}  // namespace EncodedWords

}  // namespace tarn
