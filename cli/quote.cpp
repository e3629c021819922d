#include "cli/quote.h"

#include <array>
#include <utility>

#include "base/escape.h"
#include "base/hex.h"
#include "base/utf8.h"

namespace cli {

namespace {

// Characters beyond ASCII that do not show as themselves: controls,
// spaces other than the ASCII space, invisible format and direction marks,
// private-use characters and noncharacters.
bool IsHiddenRune(char32_t r) {
  static constexpr std::array<std::pair<char32_t, char32_t>, 24> RANGES{{
      {0x0080, 0x00A0}, {0x00AD, 0x00AD}, {0x0600, 0x0605}, {0x061C, 0x061C},
      {0x06DD, 0x06DD}, {0x070F, 0x070F}, {0x1680, 0x1680}, {0x180E, 0x180E},
      {0x2000, 0x200F}, {0x2028, 0x202F}, {0x205F, 0x2064}, {0x2066, 0x206F},
      {0x3000, 0x3000}, {0xE000, 0xF8FF}, {0xFDD0, 0xFDEF}, {0xFEFF, 0xFEFF},
      {0xFFF9, 0xFFFB}, {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x1BCA0, 0x1BCA3},
      {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F}, {0xF0000, 0x10FFFF},
  }};
  if ((r & 0xFFFE) == 0xFFFE) return true;
  for (const auto& [lo, hi] : RANGES) {
    if (r >= lo && r <= hi) return true;
  }
  return false;
}

void AppendCodePoint(std::string* out, char32_t r) {
  const int digits = r < 0x10000 ? 4 : 8;
  *out += digits == 4 ? "\\u" : "\\U";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) *out += base::HexDigit(r >> shift);
}

// Escapes one ASCII character that is not printable; false for printable ones.
bool AppendControl(std::string* out, unsigned char c) {
  static constexpr std::string_view NAMED = "\a\b\f\n\r\t\v";
  static constexpr std::string_view LETTERS = "abfnrtv";
  if (c >= 0x20 && c < 0x7F) return false;
  const std::size_t named = NAMED.find(static_cast<char>(c));
  if (named != std::string_view::npos) {
    *out += '\\';
    *out += LETTERS[named];
  } else {
    base::AppendHexEscape(out, c);
  }
  return true;
}

bool CanBackquote(std::string_view text) {
  while (!text.empty()) {
    char32_t r = 0;
    const std::size_t len = base::DecodeUtf8(text, &r);
    if (len == 0 || r == '`') return false;
    if (r < 0x80 ? r != '\t' && (r < 0x20 || r == 0x7F) : IsHiddenRune(r)) return false;
    text.remove_prefix(len);
  }
  return true;
}

}  // namespace

std::string Quote(std::string_view text) {
  std::string out = "\"";
  out.reserve(text.size() + 2);
  while (!text.empty()) {
    char32_t r = 0;
    const std::size_t len = base::DecodeUtf8(text, &r);
    if (len == 0) {
      base::AppendHexEscape(&out, static_cast<unsigned char>(text[0]));
      text.remove_prefix(1);
      continue;
    }
    if (r == '"' || r == '\\') {
      out += '\\';
      out += static_cast<char>(r);
    } else if (r < 0x80) {
      if (!AppendControl(&out, static_cast<unsigned char>(r))) out += static_cast<char>(r);
    } else if (IsHiddenRune(r)) {
      AppendCodePoint(&out, r);
    } else {
      out.append(text.substr(0, len));
    }
    text.remove_prefix(len);
  }
  return out + "\"";
}

// A single byte of a shorthand group. A byte above 0x7F is half of some
// character at best, so it is shown as the byte it is.
std::string QuoteByte(unsigned char c) {
  std::string out = "'";
  if (c == '\'' || c == '\\') {
    out += '\\';
    out += static_cast<char>(c);
  } else if (c >= 0x80) {
    base::AppendHexEscape(&out, c);
  } else if (!AppendControl(&out, c)) {
    out += static_cast<char>(c);
  }
  return out + "'";
}

std::string QuoteList(const std::vector<std::string>& list) {
  std::string out = "[";
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += ' ';
    out += CanBackquote(list[i]) ? "`" + list[i] + "`" : Quote(list[i]);
  }
  return out + "]";
}

}  // namespace cli
