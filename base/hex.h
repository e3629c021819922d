// Bytes as hexadecimal text and back: the one writer of a byte in
// hexadecimal (escapes, the run id, code points) and the one reader.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// The lower-case hexadecimal digit of the low four bits of `value`.
char HexDigit(unsigned value);

// Appends the byte's two lower-case hexadecimal digits, high one first.
void AppendHexByte(std::string* out, unsigned char byte);

// Two digits a byte, in either case, nothing else: no prefix, no white
// space, no odd digit at the end. On failure returns false with *err as
// "invalid hexadecimal digit at offset N" (the first such character) or
// "odd length hexadecimal string".
bool DecodeHex(std::string_view hex, std::vector<std::uint8_t>* bytes, std::string* err);

}  // namespace base
