// How the commands start programs: every child a command starts, under sudo
// or not, goes through the invocation's one Runner. The tool's runner starts
// it for real; tests put one in its place that records what would start.
#pragma once

#include "tovexec/sudo_command.h"

namespace commands {

class Runner {
 public:
  virtual ~Runner() = default;
  // Starts the child, waits for it to end and gives its exit code, or -1
  // when it has none (see tovexec::RunForExitCode).
  virtual int Run(tovexec::ChildCommand& child) = 0;
};

// The tool's runner: tovexec::RunForExitCode between the child's two audit
// records (see audit/audit.h). A child whose start record the caller
// cancelled, by stopping the tool while the record waited for the logger,
// does not start: its exit code is -1.
class AuditedRunner final : public Runner {
 public:
  int Run(tovexec::ChildCommand& child) override;
};

}  // namespace commands
