#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarn {

// "%XX" escapes, as URLs and listings in URL encoding write bytes.
namespace PercentEscapes {

// The byte at `pos`, which moves past it: a well-formed escape ("%" and two hex
// digits, in either letter case) decoded, any other character as it stands (a "%"
// that starts no escape too).
char decodedAt(std::string_view text, std::size_t& pos);

// `text` with every escape decoded as decodedAt() decodes it.
std::string decoded(std::string_view text);

}  // namespace PercentEscapes

}  // namespace tarn
