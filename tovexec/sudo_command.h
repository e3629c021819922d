// The privileged process runner: child processes with the tool's own
// standard output and standard error, and their exit codes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovexec {

// The invocation's cancellation context. The tool only ever passes the one
// background context, which is never cancelled.
struct Context {
  bool cancelled = false;
};
const Context& Background();

struct ChildCommand {
  std::string path;               // the program file to execute
  bool lookupFailed = false;      // a bare name was found nowhere
  std::vector<std::string> args;  // argv; args[0] is the name as given
  std::string dir;                // working directory; empty: the tool's own
  // The trusted search path the program was looked up in: the directories,
  // separated by ':', fixed when the tool was built (the caller's PATH plays
  // no part). A child of a set-user-id start gets it as its PATH.
  std::string searchPath;
  // A descriptor of a working directory that the caller has already opened
  // and checked; when set, the child changes into it rather than into `dir`
  // by name, so nothing can be swapped in between. `dir` then only names it.
  int dirFd = -1;
  const Context* ctx = nullptr;
  // Become the child's descriptors 1 and 2; -1 gives the tool's own.
  int stdoutFd = -1;
  int stderrFd = -1;
  bool started = false;  // a process was created
  // Set once the child has been waited for.
  std::optional<int> exitCode;    // exited normally with this code
  std::optional<int> termSignal;  // ended by this signal
  // Why it did not start, or could not be waited for ("sudo not found on the
  // trusted search path ...", "execute /usr/bin/sudo: exec format error");
  // empty otherwise.
  std::string failure;
};

// A child for `name` looked up in `searchPath`, argv = name, args...
ChildCommand CommandContext(const Context& ctx, std::string_view searchPath, std::string name,
                            std::vector<std::string> args);

// The program "sudo" and the argument list name, arg... The lower-case first
// letter, unlike every other operation here, is the name's established
// spelling, which documents outside this code refer to: it is kept on purpose.
std::pair<std::string, std::vector<std::string>> formatSudoCommand(
    std::string_view name, const std::vector<std::string>& arg);

// A child running `name arg...` under sudo, found in `searchPath`; nothing
// is started.
ChildCommand SudoCommandContext(const Context& ctx, std::string_view searchPath,
                                std::string_view name, const std::vector<std::string>& arg);

// Runs the child with the tool's standard output and error (unless the
// caller set stdoutFd/stderrFd) and the null device as standard input; gives
// its exit code, or -1 when it was not started, the wait failed, or a signal
// ended it. The child starts with every user id 0, no descriptor beyond 0,
// 1 and 2, an empty signal mask, default signal actions but for the signals
// the caller ignored (see KeepCallerIgnoredSignals), a umask with 022 added
// and no core files; in a set-user-id start also with the allowlisted
// environment and the resource limits a caller lowered raised again. While
// it runs, SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1 and SIGUSR2 sent to the
// tool, unless the caller ignored them, are passed on to it; after one of
// them no further child is started. Inside a SignalsHeldForARun (the audited
// runner's) the child is part of that run; otherwise the signals are held
// for this child alone.
int RunForExitCode(ChildCommand& cmd);

}  // namespace tovexec
