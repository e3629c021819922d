// Who started the tool, and every change of its ids. The phases of one run:
//
//   1. The caller's ids. main calls StartAsCaller first: in a set-user-id
//      start the effective ids become the caller's (the saved user id stays
//      0), so lookup, parsing, help and usage errors run with the caller's
//      rights.
//   2. Root, at the privilege step. The root's pre-run
//      (tov_privileged_cmd/cmd/root_command.cpp) takes the invocation's
//      PrivilegeStep (cmd/runner.h), which in the tool is SetUIDZero: every
//      user and group id 0, no supplementary groups. Then the process state
//      every child inherits is prepared (tovexec::PrepareProcessState).
//   3. The caller's real user id while the tool waits on what the caller may
//      make slow: the helper's staging walk and digest (cmd/helper_verify.cpp),
//      an audit record waiting for a full logger (audit/log_socket.cpp), a
//      running child (tovexec/sudo_command.cpp). Each is one CallerMaySignal scope:
//      the caller may stop the tool then, as under sudo; the effective id,
//      which carries the privilege, stays 0. Root returns when the scope
//      ends: after the digest, so that the verdict, its refusal record and
//      the start are root's alone.
//   4. Every user id 0 again, when the scope ends, before each child starts
//      and before each record is formed. OpenAsCaller opens one file with
//      the caller's effective ids and returns to root at once.
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <string>

namespace loginuid {

// Records who started the tool and whether the start was set-user-id (or
// set-group-id): the kernel marked it secure, or a real id differs from its
// effective one. In such a start it then sets the effective user and group
// ids to the real ones, keeping the saved user id, so that everything up to
// the privilege step runs with the caller's rights. Called once, first thing
// in main. Returns false with the system's text in *err when the ids cannot
// be lowered.
bool StartAsCaller(std::string* err);

// Whether the tool was started set-user-id: the answer StartAsCaller found,
// the one place the rest of the tool asks.
bool StartedSetUserId();

// The real user id the tool was started with.
uid_t CallerUid();

// Regains root from the saved user id when the effective one was lowered,
// sets the user id, then the group id, of the whole process to 0, clears the
// supplementary groups (a list that is empty or just group 0 may stay where
// clearing it is refused) and logs "set UID to 0". On failure logs an error line
// (at debug level followed by one naming what it could see of why, see
// no_root_cause.h) and returns false with the lower-cased system description
// ("operation not permitted") in *err.
bool SetUIDZero(std::string* err);

// Phase 3 as a scope. In a set-user-id start after the privilege step, the
// real user id is the caller's from the scope's start to its end (effective
// and saved stay 0), so that the caller may signal the tool, and the process
// is kept from dumping core: a signal of the caller's that would dump it must
// not put root's memory in a file. Its end makes every user id 0 again.
// Anywhere else, and inside another such scope, it changes nothing. An id
// change that fails ends the tool (status 255): going on with the caller's
// ids in some places and root's in others would leave no clear state.
class CallerMaySignal {
 public:
  CallerMaySignal();
  ~CallerMaySignal();
  CallerMaySignal(const CallerMaySignal&) = delete;
  CallerMaySignal& operator=(const CallerMaySignal&) = delete;

 private:
  bool entered_ = false;
};

// Opens `path` with the caller's own rights: in a set-user-id start after
// the privilege step, the effective ids and supplementary groups are the
// caller's for the one open and root's again right after. Gives the
// descriptor, or -1 with errno set.
int OpenAsCaller(const char* path, int flags, mode_t mode);

}  // namespace loginuid
