// Trimming characters off the ends of a text.
#pragma once

#include <string_view>

namespace base {

// The white space of the C locale's isspace: space, tab, line feed, vertical
// tab, form feed, carriage return.
inline constexpr std::string_view ASCII_SPACE = " \t\n\v\f\r";

// `text` without the characters of `chars` at its start.
constexpr std::string_view TrimLeft(std::string_view text, std::string_view chars = ASCII_SPACE) {
  const std::size_t first = text.find_first_not_of(chars);
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

// `text` without the characters of `chars` at its end.
constexpr std::string_view TrimRight(std::string_view text, std::string_view chars = ASCII_SPACE) {
  const std::size_t last = text.find_last_not_of(chars);
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

// The same at both ends.
constexpr std::string_view Trim(std::string_view text, std::string_view chars = ASCII_SPACE) {
  return TrimRight(TrimLeft(text, chars), chars);
}

}  // namespace base
