#include "sigverify/base64.h"

#include <cstdint>
#include <utility>

namespace sigverify {
namespace {

// The value of a base64 digit, or -1 for any other character.
int DigitValue(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool IsIgnored(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

bool DecodeBase64(std::string_view text, std::string* out) {
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  std::uint32_t group = 0;  // the digits of the current group, six bits each
  int filled = 0;           // places of the current group taken so far
  int padding = 0;          // "=" among them
  bool ended = false;       // a padded group was complete: nothing may follow
  for (char c : text) {
    if (IsIgnored(c)) continue;
    if (ended) return false;
    if (c == '=') {
      // Only the last one or two places of a group may be padding.
      if (filled < 2) return false;
      ++padding;
      group <<= 6;
    } else {
      int value = DigitValue(c);
      if (value < 0 || padding > 0) return false;
      group = (group << 6) | static_cast<std::uint32_t>(value);
    }
    if (++filled < 4) continue;
    bytes.push_back(static_cast<char>((group >> 16) & 0xff));
    if (padding < 2) bytes.push_back(static_cast<char>((group >> 8) & 0xff));
    if (padding < 1) bytes.push_back(static_cast<char>(group & 0xff));
    ended = padding > 0;
    group = 0;
    filled = 0;
    padding = 0;
  }
  if (filled != 0) return false;
  *out = std::move(bytes);
  return true;
}

}  // namespace sigverify
