// The audit trail: one system log record (facility authpriv) before each
// program the tool starts as root and one after it ends, and one for each
// refusal after a command was found, all carrying one run id made at the
// first of them (run_id.h). See README.md, "What the system log shows".
//
// Records never change what a command prints or its exit status. Where the
// host has no log socket, nothing is recorded and nothing is said; where a
// socket refuses a record, the command runs all the same and standard error
// gets one line, once per run, saying records were lost. A logger whose
// queue is full is waited for, as sudo waits: no program starts before its
// start record is taken.
// Built without TOV_AUDIT_LOG, every function here does nothing.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace audit {

// Remembers the caller's real user id (the one loginuid::CallerUid gives),
// once, at start. Its name, login uid, terminal and working directory are
// read at the first record, one file at a time, before the record's socket
// takes a descriptor.
void RememberCaller(uid_t callerUid);

// The command the records are about, as typed after the program name
// ("files rm"), and the positional words it ignores (a command that takes
// none was given some): every record names them. Nothing is recorded
// before it is set, so help, completion requests and command-line errors
// leave no record.
void SetCommand(std::string_view commandPath, const std::vector<std::string>& ignoredWords = {});

// Before `program` starts with the argument vector `argv`, in the directory
// `dir` (empty: the tool's own), at notice level. While the logger's queue
// is full the record waits for room without a time limit, with the signal
// mask `waitMask`. False when a signal handled during that wait cancelled
// it: the program must then not start.
bool RecordStart(std::string_view program, const std::vector<std::string>& argv,
                 std::string_view dir, const sigset_t* waitMask);

// After it ended (notice for status 0, warning otherwise). Neither value
// set means it never started. While the logger's queue is full the record
// waits for room without a time limit, and no signal the tool handles ends
// that wait: the program has run, so its end is recorded. Only a signal that
// ends the tool outright (SIGKILL) loses it.
// `cause`: why it did not start, or could not be waited for (empty when it
// ran to its end).
void RecordEnd(std::string_view program, const std::vector<std::string>& argv,
               std::string_view dir, std::optional<int> exitCode, std::optional<int> termSignal,
               std::string_view cause = {});

// A command refused after it was found: a flag check, a helper script the
// tool would not run, the privilege step (warning level). Nothing runs
// after it, so it waits for a full queue only briefly.
void RecordRefusal(std::string_view reason);

}  // namespace audit
