// tov_privileged_cmd: runs a fixed set of privileged operations for the tov
// framework's service account, and its signed helper script.
#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "audit/audit.h"
#include "base/exit_status.h"
#include "loginuid/loginuid.h"
#include "tov_privileged_cmd/built_in_settings.h"
#include "tov_privileged_cmd/cmd/root_command.h"
#include "tovexec/signal_relay.h"

namespace {

// A caller may start the tool with descriptor 0, 1 or 2 closed. The next file
// the tool opened would then take that number, and its messages, or a
// child's output, would go into that file. The null device takes any closed
// one first; open gives the lowest free number, so they fill in order.
void OpenStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) != fd) {
      base::Exit(base::ExitStatus::StartFailed);
    }
  }
}

void DisarmTimers() {
  const itimerval off{};
  for (int timer : {ITIMER_REAL, ITIMER_VIRTUAL, ITIMER_PROF}) setitimer(timer, &off, nullptr);
}

// In a set-user-id start the tool runs as its caller until the privilege
// step; a start whose ids cannot be lowered goes no further.
void StartAsCaller() {
  std::string err;
  if (loginuid::StartAsCaller(&err)) return;
  base::ExitWithMessage(base::ExitStatus::StartFailed, "Failed to run as the caller: " + err + "\n");
}

}  // namespace

int main(int argc, char** argv) {
  OpenStandardDescriptors();
  // What the caller ignored (under nohup, in a background job) stays ignored;
  // SIGCHLD is reset for the tool's own waits.
  tovexec::KeepCallerIgnoredSignals();
  // Interval timers survive the start: one the caller armed would end the
  // tool at a moment of its choosing, while the caller may not signal it.
  DisarmTimers();
  StartAsCaller();
  audit::RememberCaller(loginuid::CallerUid());
  cli::Args args;
  if (argc > 1) args.assign(argv + 1, argv + argc);
  commands::SetUserIdZeroStep privilege;
  commands::AuditedRunner runner;
  commands::Execute({.ctx = &tovexec::Background(),
                     .settings = commands::BuiltInSettings(),
                     .privilege = &privilege,
                     .runner = &runner},
                    args);
  base::Exit(base::ExitStatus::Success);
}
