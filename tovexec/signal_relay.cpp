#include "tovexec/signal_relay.h"

#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace tovexec {

namespace {

volatile sig_atomic_t relayTarget = 0;
volatile sig_atomic_t stopSignal = 0;
// The relayed signals the relay catches: those the caller did not ignore.
sigset_t caught;

// A signal the kernel sent (si_code > 0: a terminal's interrupt, quit or
// hangup) went to the whole foreground process group, the child included,
// and a signal the child sent itself would only come back to it: neither is
// passed on a second time.
void Relay(int sig, siginfo_t* info, void*) {
  const int savedErrno = errno;
  stopSignal = sig;
  const pid_t target = relayTarget;
  const bool fromKernel = info != nullptr && info->si_code > 0;
  const bool fromChild = info != nullptr && info->si_pid == target;
  if (target > 0 && !fromKernel && !fromChild) kill(target, sig);
  errno = savedErrno;
}

// Whether a SignalsHeldForARun is in force.
bool runHeld = false;

}  // namespace

void InstallRelay() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action {};
  action.sa_sigaction = Relay;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigfillset(&action.sa_mask);
  sigemptyset(&caught);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sigismember(&RelayedSignals(), sig) != 1) continue;
    // One the caller ignored stays ignored, and is not relayed.
    struct sigaction current {};
    if (sigaction(sig, nullptr, &current) == 0 && current.sa_handler != SIG_IGN &&
        sigaction(sig, &action, nullptr) == 0) {
      sigaddset(&caught, sig);
    }
  }
}

const sigset_t& RelayedSignals() {
  static const sigset_t set = [] {
    sigset_t s;
    sigemptyset(&s);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2}) sigaddset(&s, sig);
    return s;
  }();
  return set;
}

SignalsHeldForARun::SignalsHeldForARun() {
  sigset_t held;
  sigfillset(&held);
  for (int sig : {SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT}) sigdelset(&held, sig);
  sigprocmask(SIG_BLOCK, &held, &saved_);  // the relayed signals among them
  InstallRelay();
  runHeld = true;
  sigprocmask(SIG_SETMASK, nullptr, &startWait_);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sigismember(&RelayedSignals(), sig) == 1) sigdelset(&startWait_, sig);
  }
}

SignalsHeldForARun::~SignalsHeldForARun() {
  runHeld = false;
  sigprocmask(SIG_SETMASK, &saved_, nullptr);
}

bool SignalsHeldForARun::Held() { return runHeld; }

void SignalsHeldForARun::HoldRelayedUntilTheEnd() {
  sigprocmask(SIG_BLOCK, &RelayedSignals(), nullptr);
}

void KeepCallerIgnoredSignals() {
  // An ignored SIGCHLD makes the kernel reap children at once, and the wait
  // for a child would then fail.
  signal(SIGCHLD, SIG_DFL);
}

bool StopSignalCame() {
  // One that came while they were blocked waits, pending. (An ignored one
  // may wait there too; it is discarded when let through.)
  sigset_t pending;
  if (sigpending(&pending) == 0) {
    for (int sig = 1; sig < NSIG; ++sig) {
      if (sigismember(&caught, sig) == 1 && sigismember(&pending, sig) == 1) return true;
    }
  }
  return stopSignal != 0;
}

void RelayTo(pid_t child) {
  relayTarget = child;
  ReleaseRelayedSignals();
}

void ReleaseRelayedSignals() { sigprocmask(SIG_UNBLOCK, &RelayedSignals(), nullptr); }

void StopRelaying() { relayTarget = 0; }

int ReceivedStopSignal() { return stopSignal; }

void EndAsSignalWould(int sig) {
  signal(sig, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  raise(sig);  // pending while blocked: taken once unblocked
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  _exit(128 + sig);  // a signal whose default action does not end a process
}

}  // namespace tovexec
