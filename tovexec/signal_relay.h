// Passes the signals with which a caller asks a command to stop on to the
// child that is running, so that stopping the tool stops its child too.
#pragma once

#include <signal.h>
#include <sys/types.h>

namespace tovexec {

// SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1 and SIGUSR2.
const sigset_t& RelayedSignals();

// Takes over the dispositions the caller left the tool with: the tool sets
// no signal to be ignored itself, so one the caller ignored stays ignored,
// in the tool and in every child (exec and the child's start keep an
// ignored signal so), and is never relayed (as under `nohup`); SIGCHLD alone
// is set to its default action, as the tool's wait for its children needs.
// Called first thing in main.
void KeepCallerIgnoredSignals();

// Installs the relay: from now on each relayed signal the caller did not
// ignore is caught and remembered (ReceivedStopSignal), and passed on to the
// child that RelayTo names, rather than ending the tool by its default
// action. Called once per run, by SignalsHeldForARun, with the relayed
// signals blocked; the handlers, installed by the first run, stay for the
// life of the process.
void InstallRelay();

// Whether a relayed signal has come since the relay was installed, or waits
// blocked: no further child is then to be started, as sudo starts no
// command after a signal that came once it had logged it.
bool StopSignalCame();

// Passes relayed signals to `child` from now on, and unblocks them.
void RelayTo(pid_t child);

// Unblocks the relayed signals without a child (a start that failed).
void ReleaseRelayedSignals();

// No child to pass signals to any longer; a signal that comes is still
// remembered. Call before the child is reaped, so that its process id
// cannot have been taken by another process when a signal is passed on.
void StopRelaying();

// The signal mask from a child's start record to its end record (one run of
// the audited runner), restored when the run ends. From the start record on,
// the caller may signal the tool (its real user id is the caller's while it
// waits, see loginuid::CallerMaySignal), but only the relayed signals may
// reach it: any other that would end it (SIGALRM, SIGPIPE, a real-time
// signal, a forged SIGSEGV) would leave the program running as root with no
// one to wait for it and no end record. Those stay blocked, and pending,
// until the run ends; the child starts with an empty mask all the same. The
// job-control signals stay open: they stop or continue the tool, never end
// it, and a tool that would not stop on the terminal's SIGTSTP while its
// child did would hold the caller's shell. The relay is installed, with the
// relayed signals blocked, before the start record is sent: from the first
// record on, a relayed signal no longer ends the tool by its default action,
// so no start record is left without its end record.
class SignalsHeldForARun {
 public:
  SignalsHeldForARun();
  ~SignalsHeldForARun();
  SignalsHeldForARun(const SignalsHeldForARun&) = delete;
  SignalsHeldForARun& operator=(const SignalsHeldForARun&) = delete;

  // The mask while the start record waits for a logger whose queue is full:
  // the relayed signals come through, so that the caller may give up then.
  const sigset_t* StartRecordWaitMask() const { return &startWait_; }

  // Blocks the relayed signals again once the child has ended, so that none
  // cuts the end record's wait short: the program has run, its end is owed.
  void HoldRelayedUntilTheEnd();

  // Whether a run holds the signals now.
  static bool Held();

 private:
  sigset_t saved_;
  sigset_t startWait_;
};

// The last relayed signal that reached the tool, or 0.
int ReceivedStopSignal();

// Ends the tool as the default action of `sig` would: for a relayed signal
// that came before a program started, which the relay kept from ending the
// tool until its records were written. Does not return.
[[noreturn]] void EndAsSignalWould(int sig);

}  // namespace tovexec
