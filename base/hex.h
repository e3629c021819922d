// Hexadecimal text to bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// Two digits a byte, in either case, nothing else: no prefix, no white
// space, no odd digit at the end. On failure returns false with *err as
// "invalid hexadecimal digit at offset N" (the first such character) or
// "odd length hexadecimal string".
bool DecodeHex(std::string_view hex, std::vector<std::uint8_t>* bytes, std::string* err);

}  // namespace base
