// Strict UTF-8 decoding, shared by everything that shows or records text
// from outside: what a caller does with a byte that is not valid UTF-8 (an
// escape, a replacement character, a question mark) is its own policy.
#pragma once

#include <cstddef>
#include <string_view>

namespace base {

// The length in bytes (1 to 4) of the well-formed UTF-8 sequence at the
// start of `text`, with its code point in *codePoint. 0 when `text` is empty
// or does not start with one: a continuation byte, a byte that begins no
// sequence (C0, C1, F5 to FF), a sequence cut short or broken by a
// non-continuation byte, an overlong form, a surrogate (U+D800 to U+DFFF)
// or a value above U+10FFFF. *codePoint is untouched then.
std::size_t DecodeUtf8(std::string_view text, char32_t* codePoint);

}  // namespace base
