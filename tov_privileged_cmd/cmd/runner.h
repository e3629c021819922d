// The two seams between the command tree and the system. How the tool takes
// root: the root's pre-run takes the invocation's PrivilegeStep before any
// command runs. How the commands start programs: every child a command
// starts, under sudo or not, goes through the invocation's one Runner. The
// tool's entry hands in the real ones; in-process tests put in ones that
// record what would happen, so they run without root. Nothing a caller
// passes chooses either.
#pragma once

#include <string>

#include "tovexec/sudo_command.h"

namespace commands {

class PrivilegeStep {
 public:
  virtual ~PrivilegeStep() = default;
  // Makes every user and group id of the process 0 and logs "set UID to 0";
  // false with the lower-cased system text in *err, after an error log line
  // with that text (see loginuid::SetUIDZero).
  virtual bool TakeRoot(std::string* err) = 0;
};

// The tool's privilege step: loginuid::SetUIDZero.
class SetUserIdZeroStep final : public PrivilegeStep {
 public:
  bool TakeRoot(std::string* err) override;
};

class Runner {
 public:
  virtual ~Runner() = default;
  // Starts the child, waits for it to end and gives its exit code, or -1
  // when it has none (see tovexec::RunForExitCode).
  virtual int Run(tovexec::ChildCommand& child) = 0;
};

// The tool's runner: tovexec::RunForExitCode between the child's two audit
// records (see audit/audit.h), the signals held for the run by
// tovexec::SignalsHeldForARun. Ending the tool with the child's status, the
// privileged runner's "run and exit", is RunChild followed by
// base::ExitWithChildStatus (cmd/root_command.h: RunUnderSudo). A start
// record is always followed by an end record, whatever relayed signal comes
// in between (SIGKILL aside). A relayed signal that keeps a program from
// starting (it came while the start record waited for the logger, or after
// it was sent) ends the tool as its default action would, once the end is
// recorded, as long as no program has run yet; after one has, it ends the
// sequence: the exit code is -1.
class AuditedRunner final : public Runner {
 public:
  int Run(tovexec::ChildCommand& child) override;

 private:
  void EndIfFirstStopped() const;
  bool startedOne_ = false;
};

}  // namespace commands
