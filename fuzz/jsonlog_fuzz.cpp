// Fuzzes the log line writer. Every line must be exactly one line and one
// JSON object with the members level, error (when attached), time, message
// (when not empty) in that order and no white space outside its strings;
// each text must read back as the input, with each byte that does not begin
// a well-formed UTF-8 sequence read back as U+FFFD; and only the escapes the
// log format names may appear.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_target.h"
#include "fuzz/strict_json.h"
#include "fuzz/utf8.h"
#include "jsonlog/jsonlog.h"

namespace {

using fuzz::Require;

// The zone the target runs in: five and a half hours east of UTC.
constexpr char ZONE[] = "IST-5:30";
constexpr std::time_t ZONE_OFFSET = 5 * 3600 + 30 * 60;
// Times up to the last day of year 9999 in that zone, so that the year has
// four digits.
constexpr std::time_t LAST_TIME = 253402300799 - ZONE_OFFSET;

bool IsLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// The escaped form of a text: printable ASCII except the quote and the
// backslash, well-formed UTF-8 sequences, and the escapes of the format.
void CheckEscapedForm(std::string_view s) {
  while (!s.empty()) {
    const auto c = static_cast<unsigned char>(s.front());
    if (c == '\\') {
      Require(s.size() >= 2);
      const char e = s[1];
      if (e != 'u') {
        Require(std::string_view("\"\\bfnrt").find(e) != std::string_view::npos);
        s.remove_prefix(2);
        continue;
      }
      Require(s.size() >= 6);
      const std::string_view hex = s.substr(2, 4);
      for (const char h : hex) Require(IsLowerHex(h));
      if (hex != "fffd") {
        Require(hex.starts_with("00"));
        const auto value = std::strtoul(std::string(hex).c_str(), nullptr, 16);
        Require(value < 0x20 || value == 0x7F);
        // These have their own two-character escapes.
        Require(value != 0x08 && value != 0x09 && value != 0x0A && value != 0x0C && value != 0x0D);
      }
      s.remove_prefix(6);
    } else if (c < 0x80) {
      Require(c >= 0x20 && c < 0x7F && c != '"');
      s.remove_prefix(1);
    } else {
      char32_t rune = 0;
      const std::size_t len = fuzz::ReadRune(s, &rune);
      Require(len >= 2);
      s.remove_prefix(len);
    }
  }
}

void CheckEscaped(std::string_view text) {
  const std::string prefix = "{prefix";
  std::string out = prefix;
  jsonlog::AppendEscaped(out, text);
  Require(out.starts_with(prefix));
  const std::string_view escaped = std::string_view(out).substr(prefix.size());
  CheckEscapedForm(escaped);
  std::string decoded;
  Require(fuzz::DecodeJsonString(escaped, &decoded));
  Require(decoded == fuzz::ReplaceInvalid(text));
  if (fuzz::IsValidUtf8(text)) Require(decoded == text);
}

void CheckTime(std::time_t when, const std::string& text) {
  std::tm tm{};
  const std::time_t shifted = when + ZONE_OFFSET;
  Require(gmtime_r(&shifted, &tm) != nullptr);
  char expected[64];
  std::snprintf(expected, sizeof expected, "%04d-%02d-%02dT%02d:%02d:%02d+05:30",
                tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  Require(text == expected);
}

void CheckLine(jsonlog::Level level, const std::string_view* error, const std::string& time,
               std::string_view message) {
  const std::string line = jsonlog::FormatLine(level, error, time, message);
  Require(!line.empty() && line.back() == '\n');
  Require(line.find('\n') == line.size() - 1);
  std::vector<fuzz::JsonMember> members;
  Require(fuzz::ParseJsonObject(std::string_view(line).substr(0, line.size() - 1), true,
                                &members));
  for (const fuzz::JsonMember& member : members) Require(member.isString);

  std::vector<std::string> keys;
  std::vector<std::string> values;
  const char* name = level == jsonlog::Level::Debug  ? "debug"
                     : level == jsonlog::Level::Info ? "info"
                                                     : "error";
  keys.emplace_back("level");
  values.emplace_back(name);
  if (error != nullptr) {
    keys.emplace_back("error");
    values.push_back(fuzz::ReplaceInvalid(*error));
  }
  keys.emplace_back("time");
  values.push_back(time);
  if (!message.empty()) {
    keys.emplace_back("message");
    values.push_back(fuzz::ReplaceInvalid(message));
  }
  Require(members.size() == keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    Require(members[i].key == keys[i]);
    Require(members[i].value == values[i]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("TZ", ZONE, 1);
  return 0;
}

// Input: a control byte (level in its low two bits, an attached error in
// bit 2), the error's length, eight bytes of time, the error, the message.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 10) return 0;
  const std::uint8_t control = data[0];
  const std::size_t errorLength = data[1];
  std::uint64_t raw = 0;
  std::memcpy(&raw, data + 2, sizeof raw);
  const auto when = static_cast<std::time_t>(raw % static_cast<std::uint64_t>(LAST_TIME + 1));
  const std::string_view rest(reinterpret_cast<const char*>(data) + 10, size - 10);
  const std::string_view errorText = rest.substr(0, errorLength);
  const std::string_view message = rest.substr(errorText.size());

  static constexpr jsonlog::Level LEVELS[] = {jsonlog::Level::Debug, jsonlog::Level::Info,
                                              jsonlog::Level::Error, jsonlog::Level::Error};
  const jsonlog::Level level = LEVELS[control & 3];
  const bool attached = (control & 4) != 0;

  const std::string time = jsonlog::FormatTime(when);
  CheckTime(when, time);
  CheckEscaped(errorText);
  CheckEscaped(message);
  CheckLine(level, attached ? &errorText : nullptr, time, message);
  return 0;
}
