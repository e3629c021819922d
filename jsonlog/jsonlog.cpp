/*
 * Builds each log event as one complete JSON line in memory and hands it whole to base::WriteAll.
 * The level filter comes first, so a dropped event costs no clock read and no formatting. The
 * level is the state shared between callers; Info, Error, ErrorWith and DebugWith differ only in
 * the level and the attached error they pass to WriteEvent.
 */
#include "jsonlog/jsonlog.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "base/errno_text.h"
#include "base/fd_io.h"
#include "base/hex.h"
#include "base/utf8.h"

namespace jsonlog {

namespace {

// Written once before the first event, read at every event.
std::atomic<int> processLevel{static_cast<int>(Level::Info)};

std::string_view LevelName(Level level) {
  switch (level) {
    case Level::Debug: return "debug";
    case Level::Info: return "info";
    case Level::Error: return "error";
  }
  // Reached only by a value outside the enumerators, so the member is still a known word.
  return "info";
}

void AppendString(std::string& out, std::string_view text) {
  out += '"';
  AppendEscaped(out, text);
  out += '"';
}

}  // namespace

// Relaxed order is enough because no other data is published through the level.
void SetLevel(Level level) { processLevel.store(static_cast<int>(level), std::memory_order_relaxed); }

Level GetLevel() { return static_cast<Level>(processLevel.load(std::memory_order_relaxed)); }

void AppendEscaped(std::string& out, std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      char32_t ignored = 0;
      size_t len = base::DecodeUtf8(text.substr(i), &ignored);
      if (len == 0) {
        out += "\\ufffd";
        ++i;
      } else {
        out.append(text.substr(i, len));
        i += len;
      }
      continue;
    }
    ++i;
    // In these cases `continue` goes on with the next byte; only the default leaves the switch and
    // reaches the test for the remaining control bytes.
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      default: break;
    }
    if (c < 0x20 || c == 0x7F) {
      out += "\\u00";
      base::AppendHexByte(&out, c);
    } else {
      out += static_cast<char>(c);
    }
  }
}

std::string FormatTime(std::time_t when) {
  // localtime_r need not read TZ again by itself; once per process is enough.
  static const bool zoneRead = (tzset(), true);
  (void)zoneRead;
  std::tm tm{};
  if (localtime_r(&when, &tm) == nullptr) gmtime_r(&when, &tm);
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900,
                        tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  std::string out(buf, n > 0 ? static_cast<size_t>(n) : 0);
  // tm_gmtoff is in seconds east of UTC: 19800 gives 330 minutes, written +05:30. An offset under
  // one minute counts as zero and prints Z.
  long offset = tm.tm_gmtoff / 60;  // whole minutes; RFC 3339 has no seconds here
  if (offset == 0) {
    out += 'Z';
    return out;
  }
  char sign = offset < 0 ? '-' : '+';
  // The sign is taken off first so that / and % work on a positive number: -150 minutes becomes 2
  // and 30, written -02:30.
  long abs = offset < 0 ? -offset : offset;
  n = std::snprintf(buf, sizeof buf, "%c%02ld:%02ld", sign, abs / 60, abs % 60);
  out.append(buf, n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

std::string FormatLine(Level level, const std::string_view* error, std::string_view time,
                       std::string_view message) {
  std::string line;
  // The fixed keys and punctuation need at most 52 bytes. Escapes can make the text longer than
  // reserved; the string then just grows.
  line.reserve(64 + time.size() + message.size() + (error ? error->size() : 0));
  line += "{\"level\":";
  AppendString(line, LevelName(level));
  if (error != nullptr) {
    line += ",\"error\":";
    AppendString(line, *error);
  }
  line += ",\"time\":";
  AppendString(line, time);
  if (!message.empty()) {
    line += ",\"message\":";
    AppendString(line, message);
  }
  line += "}\n";
  return line;
}

void WriteEvent(int fd, Level level, const std::string_view* error, std::string_view message) {
  // The enumerators' numeric order is the filter: at Info (0), Debug (-1) is dropped and Error (1)
  // passes.
  if (static_cast<int>(level) < processLevel.load(std::memory_order_relaxed)) return;
  std::string line = FormatLine(level, error, FormatTime(std::time(nullptr)), message);
  int err = 0;
  if (base::WriteAll(fd, line, &err)) return;
  // The event is lost; say so once on standard error and go on regardless.
  std::string fallback = "jsonlog: could not write event: write /dev/stderr: ";
  fallback += base::ErrnoText(err);
  fallback += '\n';
  // The result is ignored, as there is nowhere left to report it.
  base::WriteAll(STDERR_FILENO, fallback, &err);
}

void Info(std::string_view message) { WriteEvent(STDERR_FILENO, Level::Info, nullptr, message); }

void Error(std::string_view message) { WriteEvent(STDERR_FILENO, Level::Error, nullptr, message); }

// Passing the address marks an error as attached even when its text is empty; the pointer is used
// only during the call.
void ErrorWith(std::string_view error, std::string_view message) {
  WriteEvent(STDERR_FILENO, Level::Error, &error, message);
}

void DebugWith(std::string_view error, std::string_view message) {
  WriteEvent(STDERR_FILENO, Level::Debug, &error, message);
}

}  // namespace jsonlog
