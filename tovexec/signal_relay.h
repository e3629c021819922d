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

// Installs the relay (once) for the relayed signals the caller did not
// ignore, and blocks the relayed signals until RelayTo: one that arrives
// while a child is being started is passed on as soon as the child exists.
// Called before a child's start record is sent, and again by the start:
// from the first record on, a relayed signal no longer ends the tool by its
// default action, so no start record is left without its end record.
// Returns false when a relayed signal has already come, or waits blocked:
// no further child is to be started.
bool HoldRelayedSignals();

// Passes relayed signals to `child` from now on, and unblocks them.
void RelayTo(pid_t child);

// Unblocks the relayed signals without a child (a start that failed).
void ReleaseRelayedSignals();

// No child to pass signals to any longer; a signal that comes is still
// remembered. Call before the child is reaped, so that its process id
// cannot have been taken by another process when a signal is passed on.
void StopRelaying();

// The last relayed signal that reached the tool, or 0.
int ReceivedStopSignal();

// Ends the tool as the default action of `sig` would: for a relayed signal
// that came before a program started, which the relay kept from ending the
// tool until its records were written. Does not return.
[[noreturn]] void EndAsSignalWould(int sig);

}  // namespace tovexec
