// Starting a child process and waiting for it to end: the steps that
// RunForExitCode (sudo_command.h) puts together.
#pragma once

#include <sys/types.h>

#include "tovexec/sudo_command.h"

namespace tovexec {

// Starts the child; false, with cmd.failure saying why, when no child runs.
// Every child starts with every user id 0: never inside a
// loginuid::CallerMaySignal phase, whose real user id would let the caller
// signal the root child itself. Called inside a run whose signals are held
// (SignalsHeldForARun); once the child runs, the relayed signals reach it.
bool StartChild(ChildCommand& cmd, pid_t* pid);

// Waits for the child to end (a stopped child does not end the wait), and
// stops relaying before it is reaped; false, with cmd.failure saying why,
// when the wait failed.
bool WaitForChild(ChildCommand& cmd, pid_t pid, int* status);

}  // namespace tovexec
