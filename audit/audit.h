// The audit trail: one system log record (facility authpriv) before each
// program the tool starts as root and one after it ends, and one for each
// refusal after a command was found. See README.md, "What the system log
// shows".
//
// Records never change what a command prints or its exit status. Where the
// host has no log socket, nothing is recorded and nothing is said; where a
// socket refuses a record or stays full, the command runs all the same and
// standard error gets one line, once per run, saying records were lost.
// Built without TOV_AUDIT_LOG, every function here does nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace audit {

// Remembers the caller's real user id. Called once at start, before the
// privilege step makes every id 0.
void RememberCaller();

// The command the records are about, as typed after the program name
// ("files rm"). Nothing is recorded before it is set, so help, completion
// requests and command-line errors leave no record.
void SetCommand(std::string_view commandPath);

// Before `program` starts with the argument vector `argv`, in the directory
// `dir` (empty: the tool's own), at notice level.
void RecordStart(std::string_view program, const std::vector<std::string>& argv,
                 std::string_view dir);

// After it ended (notice for status 0, warning otherwise). Neither value set
// means it never started.
void RecordEnd(std::string_view program, const std::vector<std::string>& argv,
               std::string_view dir, std::optional<int> exitCode, std::optional<int> termSignal);

// A command refused after it was found: a flag check, a helper script the
// tool would not run, the privilege step (warning level).
void RecordRefusal(std::string_view reason);

}  // namespace audit
