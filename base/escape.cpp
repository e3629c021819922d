/*
 * Decodes the text one character at a time and appends each as hexadecimal escapes, a doubled
 * backslash or its own bytes.
 */
#include "base/escape.h"

#include "base/hex.h"
#include "base/utf8.h"

namespace base {

namespace {

bool IsControl(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7f && cp <= 0x9f) || cp == 0x061c || cp == 0x200e || cp == 0x200f ||
         (cp >= 0x2028 && cp <= 0x202e) || (cp >= 0x2066 && cp <= 0x2069);
}

}  // namespace

void AppendHexEscape(std::string* out, unsigned char byte) {
  *out += "\\x";
  AppendHexByte(out, byte);
}

std::string EscapeHostile(std::string_view text, std::string_view alsoHex) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    char32_t cp = 0;
    std::size_t len = DecodeUtf8(text, &cp);
    if (len == 0) {
      // Only this one byte is escaped; decoding resumes at the next, so a valid character after a
      // stray byte survives.
      AppendHexEscape(&out, static_cast<unsigned char>(text[0]));
      len = 1;
    } else if (IsControl(cp) || (cp < 0x80 && alsoHex.find(static_cast<char>(cp)) != std::string_view::npos)) {
      // `alsoHex` is matched only below 0x80: cast to char, U+013B would otherwise pass for ';'
      // (0x3b).
      for (std::size_t i = 0; i < len; ++i) AppendHexEscape(&out, static_cast<unsigned char>(text[i]));
    } else if (cp == '\\') {
      out += "\\\\";
    } else {
      out.append(text.substr(0, len));
    }
    text.remove_prefix(len);
  }
  return out;
}

}  // namespace base
