// A minimal JSON reader for the test vectors: objects, arrays, strings,
// numbers (kept as their text), true, false and null. Tests only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sigverify::test {

// Reads JSON text into a tree of tagged values by recursive descent. Read takes one value and lets
// only white space follow it; Value picks a parser by the first character, and Object and Array
// call Value again one level deeper. The parsers share one position that only moves forward, so a
// reader serves for a single pass, and its text must outlive it. On false the output may be partly
// filled.
struct Json {
  enum class Type { Null, Bool, Number, String, Array, Object };
  Type type = Type::Null;
  std::string text;  // a string's value, a number's digits, "true"/"false"
  std::vector<Json> items;
  std::vector<std::pair<std::string, Json>> members;

  // The member named `key`, or a null value when there is none.
  const Json& operator[](std::string_view key) const {
    // One shared null value stands for every missing name, so lookups can be chained:
    // json["a"]["b"] is Null when "a" is absent. If a name occurs twice, the first one wins.
    static const Json none;
    for (const auto& [name, value] : members) {
      if (name == key) return value;
    }
    return none;
  }
};

class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}

  bool Read(Json* out) {
    if (!Value(out, 0)) return false;
    SkipSpace();
    return pos_ == text_.size();
  }

 private:
  // The outermost value has depth 0, so values down to depth 64 are read. The limit keeps deep
  // nesting from using up the stack.
  static constexpr int MAX_DEPTH = 64;

  void SkipSpace() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                   text_[pos_] == '\n' || text_[pos_] == '\r')) {
      ++pos_;
    }
  }

  // White space is skipped even when the character does not match; a caller may then try another
  // one at the same place.
  bool Take(char c) {
    SkipSpace();
    if (pos_ >= text_.size() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }

  bool Word(std::string_view word) {
    // Near the end substr gives a shorter view, which cannot equal the word, so no length check is
    // needed.
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  bool Value(Json* out, int depth) {
    if (depth > MAX_DEPTH) return false;
    SkipSpace();
    if (pos_ >= text_.size()) return false;
    char c = text_[pos_];
    if (c == '{') return Object(out, depth);
    if (c == '[') return Array(out, depth);
    if (c == '"') {
      out->type = Json::Type::String;
      return String(&out->text);
    }
    if (c == 't' || c == 'f') {
      out->type = Json::Type::Bool;
      out->text = c == 't' ? "true" : "false";
      return Word(out->text);
    }
    if (c == 'n') {
      out->type = Json::Type::Null;
      return Word("null");
    }
    // The run of number characters is kept as text and not converted. A character that starts no
    // value leaves the run empty, and the value is refused.
    std::size_t start = pos_;
    while (pos_ < text_.size() &&
           std::string_view("+-0123456789.eE").find(text_[pos_]) != std::string_view::npos) {
      ++pos_;
    }
    out->type = Json::Type::Number;
    out->text = text_.substr(start, pos_ - start);
    return pos_ > start;
  }

  bool Object(Json* out, int depth) {
    out->type = Json::Type::Object;
    ++pos_;
    // The empty object is handled before the loop, which wants a member after each comma; {"a":1,}
    // therefore fails when String meets the closing brace.
    if (Take('}')) return true;
    do {
      std::pair<std::string, Json> member;
      // String does not skip white space itself, unlike Take and Value.
      SkipSpace();
      if (!String(&member.first) || !Take(':') || !Value(&member.second, depth + 1)) {
        return false;
      }
      out->members.push_back(std::move(member));
    } while (Take(','));
    return Take('}');
  }

  bool Array(Json* out, int depth) {
    out->type = Json::Type::Array;
    ++pos_;
    // As with objects, only an empty array may close here; in [1,] Value meets the bracket and
    // fails.
    if (Take(']')) return true;
    do {
      Json item;
      if (!Value(&item, depth + 1)) return false;
      out->items.push_back(std::move(item));
    } while (Take(','));
    return Take(']');
  }

  // Spreads the code point over one to four bytes, six bits in each byte after the first: U+00E9
  // becomes 0xc3 0xa9.
  static void AppendUtf8(std::string* out, std::uint32_t cp) {
    if (cp < 0x80) {
      out->push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out->push_back(static_cast<char>(0xc0 | (cp >> 6)));
      out->push_back(static_cast<char>(0x80 | (cp & 0x3f)));
    } else if (cp < 0x10000) {
      out->push_back(static_cast<char>(0xe0 | (cp >> 12)));
      out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
      out->push_back(static_cast<char>(0x80 | (cp & 0x3f)));
    } else {
      out->push_back(static_cast<char>(0xf0 | (cp >> 18)));
      out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3f)));
      out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
      out->push_back(static_cast<char>(0x80 | (cp & 0x3f)));
    }
  }

  bool Hex4(std::uint32_t* value) {
    // Checked once for all four digits, so the loop cannot run past the end.
    if (pos_ + 4 > text_.size()) return false;
    *value = 0;
    for (int i = 0; i < 4; ++i) {
      char c = text_[pos_++];
      std::uint32_t digit;
      if (c >= '0' && c <= '9') {
        digit = static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        digit = static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        digit = static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        return false;
      }
      *value = *value << 4 | digit;
    }
    return true;
  }

  // Appends to *out, so callers pass an empty string. Bytes outside escapes are copied unchanged.
  bool String(std::string* out) {
    if (pos_ >= text_.size() || text_[pos_] != '"') return false;
    ++pos_;
    while (pos_ < text_.size()) {
      char c = text_[pos_++];
      if (c == '"') return true;
      if (c != '\\') {
        out->push_back(c);
        continue;
      }
      if (pos_ >= text_.size()) return false;
      char e = text_[pos_++];
      std::string_view simple = "\"\\/bfnrt";
      std::string_view meaning = "\"\\/\b\f\n\r\t";
      // The two tables are matched by index: 'n' is at 5 in the first, and the line feed is at 5
      // in the second.
      if (std::size_t i = simple.find(e); i != std::string_view::npos) {
        out->push_back(meaning[i]);
        continue;
      }
      std::uint32_t cp;
      if (e != 'u' || !Hex4(&cp)) return false;
      if (cp >= 0xd800 && cp < 0xdc00) {
        std::uint32_t low;
        if (!Word("\\u") || !Hex4(&low) || low < 0xdc00 || low >= 0xe000) return false;
        cp = 0x10000 + ((cp - 0xd800) << 10) + (low - 0xdc00);
      }
      AppendUtf8(out, cp);
    }
    return false;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace sigverify::test
