// The state every child starts with: its environment, umask, signal state
// and resource limits, whatever state the caller left the tool in.
#pragma once

#include <sys/resource.h>

#include <string>
#include <string_view>
#include <vector>

namespace tovexec {

// The environment of a child of a set-user-id start: of the folded
// environment only TERM, LANG, LANGUAGE, LC_* and TZ are kept, and only with
// values that cannot name a file of the caller's choosing; then PATH (the
// trusted search path), HOME=/root, USER=root, LOGNAME=root and SHELL=/bin/sh.
std::vector<std::string> AllowlistEnvironment(const std::vector<std::string>& folded,
                                              std::string_view trustedPath);

// Whether `value` is safe for a variable of that name in a root child.
bool SafeLocaleValue(std::string_view value);
bool SafeTimeZone(std::string_view value);

// Arranges what every child inherits besides its ids: a umask with 022
// added, no core files, and in a set-user-id start the resource limits a
// caller lowered raised again. Called by the tool right after its privilege
// step, so that the tool's own work as root (its audit records, the helper's
// checks) does not run under the caller's limits either, and by every start;
// once it succeeded, later calls have nothing left to do. False, with the
// message for the caller in *err (when given; it ends in a line break),
// when core files cannot be disabled or a limit cannot be restored.
bool PrepareProcessState(std::string* err = nullptr);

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
