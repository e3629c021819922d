// A strict JSON (RFC 8259) reader for checking log lines: UTF-8 text, no
// leading zeros, no trailing commas, no escapes outside the standard set,
// paired surrogate escapes, and nothing after the value.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fuzz {

struct JsonMember {
  std::string key;
  bool isString = false;
  std::string value;  // decoded, when the value is a string
};

// True when `text` is exactly one JSON object and, if `noSpace`, holds no
// white space outside its strings. *members receives its members in order.
bool ParseJsonObject(std::string_view text, bool noSpace, std::vector<JsonMember>* members);

// Decodes the body of one JSON string (the text between its quotes).
bool DecodeJsonString(std::string_view body, std::string* out);

}  // namespace fuzz
