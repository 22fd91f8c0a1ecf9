#pragma once

namespace tarn {

// Hexadecimal digits of escapes and IDs ("%2F", "=C3", UUIDs).
namespace HexDigit {

// The value of one digit, 0 to 15, in either letter case; -1 for any other character.
int value(char c);

}  // namespace HexDigit

}  // namespace tarn
