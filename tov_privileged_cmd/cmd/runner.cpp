#include "tov_privileged_cmd/cmd/runner.h"

#include <signal.h>

#include "audit/audit.h"
#include "loginuid/loginuid.h"
#include "tovexec/signal_relay.h"

namespace commands {

namespace {

// While a record waits for a logger whose queue is full, the caller may stop
// the tool with the signals it stops a command with, and only then: they are
// blocked around each record and let through by the wait itself, so one that
// comes during the wait ends it (or the tool, where no relay catches it yet).
// The real user id is the caller's, or the caller could not send them. A
// disposition the caller left ignored stays so.
class RecordWait {
 public:
  RecordWait() {
    pthread_sigmask(SIG_BLOCK, &tovexec::RelayedSignals(), &saved_);
    waitMask_ = saved_;
    for (int sig = 1; sig < NSIG; ++sig) {
      if (sigismember(&tovexec::RelayedSignals(), sig) == 1) sigdelset(&waitMask_, sig);
    }
    loginuid::LetCallerSignal();
  }
  ~RecordWait() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  RecordWait(const RecordWait&) = delete;
  RecordWait& operator=(const RecordWait&) = delete;

  const sigset_t* Mask() const { return &waitMask_; }

 private:
  sigset_t saved_;
  sigset_t waitMask_;
};

}  // namespace

bool SetUserIdZeroStep::TakeRoot(std::string* err) { return loginuid::SetUIDZero(err); }

int AuditedRunner::Run(tovexec::ChildCommand& child) {
  {
    RecordWait wait;
    // Cancelled: the caller stopped the tool before its program started.
    if (!audit::RecordStart(child.path, child.args, child.dir, wait.Mask())) return -1;
  }
  // RunForExitCode makes every user id 0 again before the child starts.
  int code = tovexec::RunForExitCode(child);
  RecordWait wait;
  audit::RecordEnd(child.path, child.args, child.dir, child.exitCode, child.termSignal, wait.Mask());
  return code;
}

}  // namespace commands
