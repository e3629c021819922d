#include "tov_privileged_cmd/cmd/runner.h"

#include <signal.h>

#include "audit/audit.h"
#include "jsonlog/jsonlog.h"
#include "loginuid/loginuid.h"
#include "tovexec/signal_relay.h"

namespace commands {

namespace {

void RemoveRelayedSignals(sigset_t* set) {
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sigismember(&tovexec::RelayedSignals(), sig) == 1) sigdelset(set, sig);
  }
}

// While a record waits for a logger whose queue is full, the caller may stop
// the tool with the signals it stops a command with, and only then: they are
// blocked around each record and let through by the wait itself, so one that
// comes during the wait ends it. The real user id is the caller's, or the
// caller could not send them. A disposition the caller left ignored stays so.
class RecordWait {
 public:
  RecordWait() {
    pthread_sigmask(SIG_BLOCK, &tovexec::RelayedSignals(), &saved_);
    waitMask_ = saved_;
    RemoveRelayedSignals(&waitMask_);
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

// From the start record to the end record the caller may signal the tool
// (its real user id is the caller's), but only the relayed signals may reach
// it: any other that would end it (SIGALRM, SIGPIPE, a real-time signal, a
// forged SIGSEGV) would leave the program running as root with no one to
// wait for it and no end record. Those stay blocked, and pending, until the
// end is recorded; the child starts with an empty mask all the same. The
// job-control signals stay open: they stop or continue the tool, never end
// it, and a tool that would not stop on the terminal's SIGTSTP while its
// child did would hold the caller's shell.
class OtherSignalsHeld {
 public:
  OtherSignalsHeld() {
    sigset_t others;
    sigfillset(&others);
    RemoveRelayedSignals(&others);
    for (int sig : {SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT}) sigdelset(&others, sig);
    pthread_sigmask(SIG_BLOCK, &others, &saved_);
  }
  ~OtherSignalsHeld() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  OtherSignalsHeld(const OtherSignalsHeld&) = delete;
  OtherSignalsHeld& operator=(const OtherSignalsHeld&) = delete;

 private:
  sigset_t saved_;
};

}  // namespace

bool SetUserIdZeroStep::TakeRoot(std::string* err) { return loginuid::SetUIDZero(err); }

int AuditedRunner::Run(tovexec::ChildCommand& child) {
  OtherSignalsHeld held;
  // The relay is in place, and the relayed signals blocked, before the start
  // record is sent: one that comes after the send can no longer end the tool
  // between its start record and its end record. It keeps the program from
  // starting (or, once the program runs, is passed on to it).
  tovexec::HoldRelayedSignals();
  {
    RecordWait wait;
    // Cancelled: the caller stopped the tool before its program started.
    if (!audit::RecordStart(child.path, child.args, child.dir, wait.Mask())) {
      EndIfFirstStopped();
      return -1;
    }
  }
  // RunForExitCode makes every user id 0 again before the child starts.
  int code = tovexec::RunForExitCode(child);
  // Status 255 alone does not say why: the root's --verbose does.
  if (!child.failure.empty()) {
    jsonlog::DebugWith(child.failure,
                       child.started ? "Program not waited for" : "Program not started");
  }
  {
    // The end record takes no wait mask: the relayed signals stay blocked
    // until it is sent, so that none cuts the wait short.
    RecordWait wait;
    audit::RecordEnd(child.path, child.args, child.dir, child.exitCode, child.termSignal,
                     child.failure);
  }
  if (child.started) {
    startedOne_ = true;
  } else {
    EndIfFirstStopped();
  }
  return code;
}

void AuditedRunner::EndIfFirstStopped() const {
  if (!startedOne_ && tovexec::ReceivedStopSignal() != 0) {
    tovexec::EndAsSignalWould(tovexec::ReceivedStopSignal());
  }
}

}  // namespace commands
