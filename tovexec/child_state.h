// The process state every child starts with besides its environment
// (environment.h) and its signal state (set at its start, child_process.h):
// its umask, no core files and resource limits, whatever the caller left the
// tool with.
#pragma once

#include <sys/resource.h>

#include <string>

namespace tovexec {

// Arranges what every child inherits besides its ids: a umask with 022
// added, no core files, and in a set-user-id start the resource limits a
// caller lowered raised again. Called by the tool right after its privilege
// step, so that the tool's own work as root (its audit records, the helper's
// checks) does not run under the caller's limits either, and by every start;
// once it succeeded, later calls have nothing left to do. False, with the
// message for the caller in *err (when given; it ends in a line break),
// when core files cannot be disabled or a limit cannot be restored.
bool PrepareProcessState(std::string* err);

// Adds 022 to the tool's umask, which every child inherits.
void ClampUmask();

// Sets the soft core-file limit to 0: a root child never leaves a core file
// in the caller's directory.
bool DisableCoreFiles();

// The limit a resource gets back: the soft limit at least `floor`, the hard
// limit at least the soft one; nothing is lowered.
rlimit RaisedLimit(rlimit current, rlim_t floor);

// In a set-user-id start: raises each limit that the caller may have lowered
// to hurt a root child (RLIMIT_FSIZE, NOFILE, NPROC, CPU, STACK, AS, DATA,
// SIGPENDING, MSGQUEUE, RTTIME, MEMLOCK) back to what a fresh root session
// starts with. False, with a message for the
// caller in *err, when a limit cannot be restored.
bool RestoreLoweredLimits(std::string* err);

}  // namespace tovexec
