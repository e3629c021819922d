/*
 * Accepts a text only if it is one strict JSON object and hands back its top-level members in
 * order. A single view shrinks from the front as input is accepted, and nothing backtracks: a
 * false return ends the parse wherever it stands. The top level is read by Object, which stores
 * what it decodes; deeper values go through Value and Nested, which call each other, check syntax
 * and throw the decoded text away. DecodeJsonString reuses the same path by wrapping a string body
 * in an object.
 */
#include "fuzz/strict_json.h"

#include "fuzz/utf8.h"

namespace fuzz {

namespace {

class Reader {
 public:
  Reader(std::string_view text, bool noSpace) : s_(text), noSpace_(noSpace) {}

  // Members are appended as they are read, so after a false return *members may hold the ones
  // before the error. Repeated keys are each kept, and a null `members` checks the syntax only.
  bool Object(std::vector<JsonMember>* members) {
    Space();
    if (!Take('{')) return false;
    Space();
    if (Take('}')) return End();
    // A comma commits the loop to another member, so {"a":1,} fails in String, which finds '}'
    // where a quote must be.
    do {
      JsonMember member;
      Space();
      if (!String(&member.key)) return false;
      Space();
      if (!Take(':')) return false;
      Space();
      if (Peek() == '"') {
        member.isString = true;
        if (!String(&member.value)) return false;
      } else if (!Value()) {
        return false;
      }
      Space();
      if (members != nullptr) members->push_back(std::move(member));
    } while (Take(','));
    return Take('}') && End();
  }

  // A string starting at the current quote, decoded into *out.
  bool String(std::string* out) {
    if (!Take('"')) return false;
    out->clear();
    while (true) {
      if (s_.empty()) return false;
      const auto c = static_cast<unsigned char>(s_.front());
      if (c == '"') {
        s_.remove_prefix(1);
        return true;
      }
      // Control bytes must come as escapes; 0x7F is not among them and passes.
      if (c < 0x20) return false;
      if (c == '\\') {
        if (!Escape(out)) return false;
        continue;
      }
      char32_t rune = 0;
      // The bytes are copied as they stand once ReadRune has accepted them, so *out stays
      // well-formed UTF-8.
      const std::size_t len = ReadRune(s_, &rune);
      if (len == 0) return false;
      out->append(s_.substr(0, len));
      s_.remove_prefix(len);
    }
  }

 private:
  char Peek() const { return s_.empty() ? '\0' : s_.front(); }

  bool Take(char c) {
    // Peek gives '\0' at the end of the text as well as for a real zero byte; the emptiness test
    // tells them apart before remove_prefix.
    if (Peek() != c || s_.empty()) return false;
    s_.remove_prefix(1);
    return true;
  }

  bool End() {
    Space();
    return s_.empty();
  }

  void Space() {
    // Skipping nothing is enough to forbid white space: it stays at the front and the next Take or
    // Value fails on it.
    if (noSpace_) return;
    while (!s_.empty() && (s_[0] == ' ' || s_[0] == '\t' || s_[0] == '\n' || s_[0] == '\r')) {
      s_.remove_prefix(1);
    }
  }

  // Consumes input only when all four characters are hex digits, in either case: 00e9 gives 0xE9.
  bool Hex4(char32_t* value) {
    if (s_.size() < 4) return false;
    *value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const char c = s_[i];
      int v = -1;
      if (c >= '0' && c <= '9') v = c - '0';
      if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
      if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
      if (v < 0) return false;
      *value = *value << 4 | static_cast<char32_t>(v);
    }
    s_.remove_prefix(4);
    return true;
  }

  bool Escape(std::string* out) {
    s_.remove_prefix(1);  // the backslash
    if (s_.empty()) return false;
    const char e = s_.front();
    s_.remove_prefix(1);
    switch (e) {
      case '"': *out += '"'; return true;
      case '\\': *out += '\\'; return true;
      case '/': *out += '/'; return true;
      case 'b': *out += '\b'; return true;
      case 'f': *out += '\f'; return true;
      case 'n': *out += '\n'; return true;
      case 'r': *out += '\r'; return true;
      case 't': *out += '\t'; return true;
      case 'u': break;
      default: return false;
    }
    char32_t unit = 0;
    if (!Hex4(&unit)) return false;
    if (unit >= 0xDC00 && unit <= 0xDFFF) return false;  // a low half alone
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      char32_t low = 0;
      if (!Take('\\') || !Take('u') || !Hex4(&low) || low < 0xDC00 || low > 0xDFFF) return false;
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
    AppendRune(out, unit);
    return true;
  }

  bool Digits() {
    std::size_t n = 0;
    while (n < s_.size() && s_[n] >= '0' && s_[n] <= '9') ++n;
    s_.remove_prefix(n);
    return n > 0;
  }

  bool Number() {
    Take('-');
    if (Take('0')) {
      // A leading zero must be the whole integer part: 0 and 0.5 pass, 01 does not.
      if (Peek() >= '0' && Peek() <= '9') return false;
    } else if (!Digits()) {
      return false;
    }
    if (Take('.') && !Digits()) return false;
    if (Take('e') || Take('E')) {
      // At most one sign is taken, so 1e+-5 fails for want of digits.
      if (!Take('+')) Take('-');
      if (!Digits()) return false;
    }
    return true;
  }

  // Does not look at what follows the word; in truex the x is refused by the caller, which wants a
  // comma or a closing bracket.
  bool Literal(std::string_view word) {
    if (!s_.starts_with(word)) return false;
    s_.remove_prefix(word.size());
    return true;
  }

  bool Value() {
    // Bounds the recursion: the 65th value open at once is refused. The early return leaves the
    // count raised, which is harmless because false ends the whole parse.
    if (++depth_ > 64) return false;
    bool ok = false;
    std::string ignored;
    switch (Peek()) {
      case '"': ok = String(&ignored); break;
      case '{': ok = Nested('{', '}', true); break;
      case '[': ok = Nested('[', ']', false); break;
      case 't': ok = Literal("true"); break;
      case 'f': ok = Literal("false"); break;
      case 'n': ok = Literal("null"); break;
      // Number also takes every unexpected character and the end of the text, and fails there for
      // lack of a digit.
      default: ok = Number(); break;
    }
    --depth_;
    return ok;
  }

  bool Nested(char open, char close, bool keyed) {
    Take(open);
    Space();
    if (Take(close)) return true;
    do {
      Space();
      std::string key;
      if (keyed) {
        if (!String(&key)) return false;
        Space();
        if (!Take(':')) return false;
        Space();
      }
      if (!Value()) return false;
      Space();
    } while (Take(','));
    return Take(close);
  }

  std::string_view s_;
  bool noSpace_;
  int depth_ = 0;
};

}  // namespace

bool ParseJsonObject(std::string_view text, bool noSpace, std::vector<JsonMember>* members) {
  return Reader(text, noSpace).Object(members);
}

bool DecodeJsonString(std::string_view body, std::string* out) {
  // Inside an object of one member, a quote left unescaped in `body` would
  // end the string early and break the object.
  std::vector<JsonMember> members;
  // noSpace does not affect blanks in `body`, which lie inside the string. A body ending in a lone
  // backslash escapes the added closing quote and fails here.
  if (!ParseJsonObject("{\"\":\"" + std::string(body) + "\"}", true, &members)) return false;
  // The body a","b":"c parses as a valid object of two members, so the count has to be checked as
  // well. *out is not touched on failure.
  if (members.size() != 1 || !members[0].isString) return false;
  *out = std::move(members[0].value);
  return true;
}

}  // namespace fuzz
