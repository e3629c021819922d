#include "cli/text.h"

namespace cli {

namespace {

constexpr std::string_view SPACE = " \t\n\r\v\f";

}  // namespace

std::string_view TrimRightSpace(std::string_view text) {
  const std::size_t end = text.find_last_not_of(SPACE);
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

std::string_view TrimSpace(std::string_view text) {
  const std::size_t begin = text.find_first_not_of(SPACE);
  if (begin == std::string_view::npos) return {};
  return TrimRightSpace(text.substr(begin));
}

std::string FormatList(const Args& list) {
  std::string text = "[";
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) text += ' ';
    text += list[i];
  }
  return text + "]";
}

}  // namespace cli
