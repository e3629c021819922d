// Fuzzes the quoting that the command-line layer uses to echo words back to a
// terminal (%q, 'x' and %#q). Whatever the input, the quoted text must be
// valid UTF-8 with no control character and no invisible or
// direction-changing character in it, must be delimited as its form says,
// and must decode back to exactly the input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cli/command.h"
#include "cli/quote.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_target.h"
#include "fuzz/utf8.h"

namespace {

using fuzz::Require;

// Characters a terminal would act on or that hide themselves or other text,
// which a quoted text must never carry raw: controls, the invisible format
// and direction marks, line and paragraph separators, and the tag
// characters that can spell text nobody sees. A short list of its own, not
// the layer's table.
bool IsDangerous(char32_t r) {
  return r < 0x20 || (r >= 0x7F && r <= 0x9F) || r == 0xAD || r == 0x061C ||
         (r >= 0x200B && r <= 0x200F) || (r >= 0x2028 && r <= 0x202E) ||
         (r >= 0x2060 && r <= 0x2064) || (r >= 0x2066 && r <= 0x2069) || r == 0xFEFF ||
         r == 0xE0001 || (r >= 0xE0020 && r <= 0xE007F);
}

// Valid UTF-8 holding no dangerous character; a tab passes when `tabOk`.
bool IsSafe(std::string_view s, bool tabOk) {
  while (!s.empty()) {
    char32_t r = 0;
    const std::size_t len = fuzz::ReadRune(s, &r);
    if (len == 0) return false;
    if (IsDangerous(r) && !(tabOk && r == '\t')) return false;
    s.remove_prefix(len);
  }
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ReadHex(std::string_view s, std::size_t digits, char32_t* value) {
  if (s.size() < digits) return false;
  *value = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    const int v = HexValue(s[i]);
    if (v < 0) return false;
    *value = *value << 4 | static_cast<char32_t>(v);
  }
  return true;
}

// Decodes the body of a quoted text up to its closing `quote` and moves `s`
// past that quote. Escapes: \a \b \f \n \r \t \v, a backslash before a
// backslash or the quote, \xHH (one byte), \uHHHH and \UHHHHHHHH (one
// character).
bool Unquote(std::string_view* s, char quote, std::string* out) {
  out->clear();
  while (!s->empty()) {
    const char c = s->front();
    s->remove_prefix(1);
    if (c == quote) return true;
    if (c != '\\') {
      *out += c;
      continue;
    }
    if (s->empty()) return false;
    const char e = s->front();
    s->remove_prefix(1);
    static constexpr std::string_view LETTERS = "abfnrtv";
    static constexpr std::string_view VALUES = "\a\b\f\n\r\t\v";
    char32_t value = 0;
    if (const std::size_t at = LETTERS.find(e); at != std::string_view::npos) {
      *out += VALUES[at];
    } else if (e == '\\' || e == quote) {
      *out += e;
    } else if (e == 'x' && ReadHex(*s, 2, &value)) {
      *out += static_cast<char>(value);
      s->remove_prefix(2);
    } else if ((e == 'u' || e == 'U') && ReadHex(*s, e == 'u' ? 4 : 8, &value)) {
      if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
      fuzz::AppendRune(out, value);
      s->remove_prefix(e == 'u' ? 4 : 8);
    } else {
      return false;
    }
  }
  return false;  // no closing quote
}

void CheckQuote(std::string_view input) {
  const std::string quoted = cli::Quote(input);
  Require(quoted.size() >= 2 && quoted.front() == '"' && quoted.back() == '"');
  Require(IsSafe(quoted, false));
  std::string_view rest = std::string_view(quoted).substr(1);
  std::string decoded;
  Require(Unquote(&rest, '"', &decoded));
  Require(rest.empty() && decoded == input);

  // Plain printable ASCII is shown as it is.
  bool plain = true;
  for (const char c : input) plain = plain && c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
  if (plain) {
    Require(quoted.size() == input.size() + 2 && quoted.compare(1, input.size(), input) == 0);
  }
}

void CheckQuoteByte(unsigned char c) {
  const std::string quoted = cli::QuoteByte(c);
  Require(quoted.size() >= 3 && quoted.front() == '\'' && quoted.back() == '\'');
  for (const char q : quoted) Require(q >= 0x20 && q < 0x7F);  // plain ASCII only
  std::string_view rest = std::string_view(quoted).substr(1);
  std::string decoded;
  Require(Unquote(&rest, '\'', &decoded));
  Require(rest.empty() && decoded == std::string(1, static_cast<char>(c)));
}

// Parses [e1 e2 ...] where each element is `text` or a %q text.
bool ParseList(std::string_view s, cli::Args* list) {
  list->clear();
  if (s.size() < 2 || s.front() != '[' || s.back() != ']') return false;
  s = s.substr(1, s.size() - 2);
  if (s.empty()) return true;
  while (true) {
    std::string element;
    if (s.empty()) return false;
    const char open = s.front();
    s.remove_prefix(1);
    if (open == '`') {
      const std::size_t close = s.find('`');
      if (close == std::string_view::npos) return false;
      element.assign(s.substr(0, close));
      if (!IsSafe(element, true)) return false;
      s.remove_prefix(close + 1);
    } else if (open != '"' || !Unquote(&s, '"', &element)) {
      return false;
    }
    list->push_back(std::move(element));
    if (s.empty()) return true;
    if (s.front() != ' ') return false;
    s.remove_prefix(1);
  }
}

void CheckQuoteList(std::string_view input) {
  cli::Args list;  // empty input: no element; otherwise one more than its NULs
  std::size_t start = 0;
  for (std::size_t i = 0; !input.empty() && i <= input.size(); ++i) {
    if (i == input.size() || input[i] == '\0') {
      list.emplace_back(input.substr(start, i - start));
      start = i + 1;
    }
  }
  const std::string quoted = cli::QuoteList(list);
  Require(IsSafe(quoted, true));
  cli::Args parsed;
  Require(ParseList(quoted, &parsed));
  Require(parsed == list);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  CheckQuote(input);
  CheckQuoteList(input);
  for (std::size_t i = 0; i < size && i < 8; ++i) CheckQuoteByte(data[i]);
  return 0;
}
