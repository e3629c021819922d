// A strict UTF-8 reader for the fuzz targets' checks, written apart from the
// libraries' own decoders so that the two are not wrong in the same way.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace fuzz {

// Reads the code point at the start of `s`. Returns its length in bytes, or 0
// when the bytes there are not a well-formed sequence: a stray continuation
// byte, a missing continuation byte, an overlong form, a surrogate, or a value
// above U+10FFFF.
std::size_t ReadRune(std::string_view s, char32_t* rune);

bool IsValidUtf8(std::string_view s);

// `s` with every byte that does not begin a well-formed sequence replaced by
// U+FFFD, one replacement per byte.
std::string ReplaceInvalid(std::string_view s);

// Appends the UTF-8 form of `rune` (which must be a scalar value).
void AppendRune(std::string* out, char32_t rune);

}  // namespace fuzz
