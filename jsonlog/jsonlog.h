// Structured log lines on standard error: one JSON object per line, members
// in the fixed order level, error, time, message.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace jsonlog {

enum class Level : int { Debug = -1, Info = 0, Error = 1 };

// The process-wide level; info at start. Events below it are dropped.
void SetLevel(Level level);
// The tool only sets the level; GetLevel stays for the tests, which check
// the level a step of the tool ran at (the privilege step after --verbose)
// without a debug line to show it.
Level GetLevel();

// Each call writes one whole line to standard error in one write request, or
// nothing when the level filters it. None reports failure to its caller.
void Info(std::string_view message);
void Error(std::string_view message);
void ErrorWith(std::string_view error, std::string_view message);
// Written only with the root's --verbose: why a program the tool was to
// start did not start or could not be waited for, or why the privilege step
// failed, which the exit status alone (255, 99) does not say.
void DebugWith(std::string_view error, std::string_view message);

// The pieces, exposed for tests.
void AppendEscaped(std::string& out, std::string_view text);
// RFC 3339 local time to the second: "Z" for a zero offset, else +hh:mm/-hh:mm.
std::string FormatTime(std::time_t when);
// One complete line, ending in a line feed. `error` null means none attached.
std::string FormatLine(Level level, const std::string_view* error,
                       std::string_view time, std::string_view message);
// Sends one event to the given descriptor (standard error in the tool).
void WriteEvent(int fd, Level level, const std::string_view* error,
                std::string_view message);

}  // namespace jsonlog
