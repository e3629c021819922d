/*
 * Decodes and encodes UTF-8 by hand. ReadRune holds all the validity rules; IsValidUtf8 and
 * ReplaceInvalid step through a text by the length it returns and differ only in what they do when
 * that is 0. AppendRune goes the other way and checks nothing.
 */
#include "fuzz/utf8.h"

namespace fuzz {

std::size_t ReadRune(std::string_view s, char32_t* rune) {
  if (s.empty()) return 0;
  const auto b0 = static_cast<unsigned char>(s[0]);
  std::size_t len = 0;
  char32_t value = 0;
  char32_t smallest = 0;  // the least value that needs this many bytes
  if (b0 < 0x80) {
    *rune = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    value = b0 & 0x1Fu;
    smallest = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    value = b0 & 0x0Fu;
    smallest = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    value = b0 & 0x07u;
    smallest = 0x10000;
  } else {
    return 0;
  }
  if (s.size() < len) return 0;
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return 0;
    value = (value << 6) | (b & 0x3Fu);
  }
  // C0 AF decodes to 0x2F, below the 0x80 that two bytes are for, so it is refused as overlong.
  // *rune is written only on success.
  if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *rune = value;
  return len;
}

bool IsValidUtf8(std::string_view s) {
  while (!s.empty()) {
    char32_t rune = 0;
    const std::size_t len = ReadRune(s, &rune);
    if (len == 0) return false;
    s.remove_prefix(len);
  }
  return true;
}

std::string ReplaceInvalid(std::string_view s) {
  std::string out;
  while (!s.empty()) {
    char32_t rune = 0;
    std::size_t len = ReadRune(s, &rune);
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      // Moving on by one byte lets a good sequence right after a bad byte be found: C3 C3 A9 keeps
      // its last two bytes.
      len = 1;
    } else {
      out.append(s.substr(0, len));
    }
    s.remove_prefix(len);
  }
  return out;
}

void AppendRune(std::string* out, char32_t rune) {
  const auto put = [out](char32_t bits) { *out += static_cast<char>(bits); };
  if (rune < 0x80) {
    put(rune);
  } else if (rune < 0x800) {
    put(0xC0 | (rune >> 6));
    put(0x80 | (rune & 0x3F));
  } else if (rune < 0x10000) {
    // U+20AC gives E2, 82, AC: its top 4 bits, then 6, then 6.
    put(0xE0 | (rune >> 12));
    put(0x80 | ((rune >> 6) & 0x3F));
    put(0x80 | (rune & 0x3F));
  } else {
    put(0xF0 | (rune >> 18));
    put(0x80 | ((rune >> 12) & 0x3F));
    put(0x80 | ((rune >> 6) & 0x3F));
    put(0x80 | (rune & 0x3F));
  }
}

}  // namespace fuzz
