#include "loginuid/loginuid.h"

#include <grp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "base/exit_status.h"
#include "base/errno_text.h"
#include "jsonlog/jsonlog.h"
#include "loginuid/no_root_cause.h"

namespace loginuid {

namespace {

bool setUserIdStart = false;
uid_t callerUid = 0;
gid_t callerGid = 0;
std::vector<gid_t> callerGroups;

bool Fail(int errnum, std::string* err) {
  std::string text = base::ErrnoText(errnum);
  jsonlog::ErrorWith(text, "");
  // "operation not permitted" and status 99 do not say why; with the root's
  // --verbose, what the process can see of it does.
  if (jsonlog::GetLevel() == jsonlog::Level::Debug) {
    jsonlog::DebugWith(DescribeNoRootCause(ReadPrivilegeFacts()), "Privilege step failed");
  }
  *err = text;
  return false;
}

std::vector<gid_t> CurrentGroups() {
  std::vector<gid_t> groups;
  for (int tries = 0; tries < 4; ++tries) {
    int n = getgroups(0, nullptr);
    if (n < 0) break;
    groups.resize(static_cast<size_t>(n));
    n = getgroups(n, groups.data());
    if (n >= 0) {
      groups.resize(static_cast<size_t>(n));
      return groups;
    }
  }
  return {};
}

// Ends the tool when it cannot return to root after acting as the caller:
// going on with the caller's ids in some places and root's in others would
// leave no clear state to reason about.
[[noreturn]] void FailRegain(int errnum) {
  base::ExitWithMessage(base::ExitStatus::StartFailed,
                        "Failed to regain privilege: " + base::ErrnoText(errnum) + "\n");
}

}  // namespace

bool StartAsCaller(std::string* err) {
  callerUid = getuid();
  callerGid = getgid();
  callerGroups = CurrentGroups();
  setUserIdStart = getauxval(AT_SECURE) != 0 || callerUid != geteuid() || callerGid != getegid();
  if (!setUserIdStart) return true;
#if defined(__SANITIZE_ADDRESS__)
  // LeakSanitizer's check at exit stops the process under ptrace, which a
  // set-user-id process running with the caller's effective ids may not do:
  // instrumented builds check once here, before the ids are lowered.
  __lsan_do_leak_check();
#endif
  // The group first, while the effective user id may still change it. The
  // saved user id stays as the set-user-id bit made it, so the privilege
  // step can take root back; the saved group id is left as it is.
  if (setresgid(static_cast<gid_t>(-1), callerGid, static_cast<gid_t>(-1)) != 0 ||
      setresuid(static_cast<uid_t>(-1), callerUid, static_cast<uid_t>(-1)) != 0) {
    *err = base::ErrnoText(errno);
    return false;
  }
  return true;
}

bool StartedSetUserId() { return setUserIdStart; }
uid_t CallerUid() { return callerUid; }

bool SetUIDZero(std::string* err) {
  // glibc's id calls change the ids of every thread of the process, unlike
  // the raw system calls, which change only the calling thread. A lowered
  // effective id is first raised again from the saved one; a caller whose
  // saved id is not 0 gets "operation not permitted" there, as it would from
  // setuid. Then the user id goes first: once it is 0, changing the group id
  // is permitted. The supplementary groups are the caller's; root's children
  // get none.
  if (geteuid() != 0 && seteuid(0) != 0) return Fail(errno, err);
  if (setuid(0) != 0) return Fail(errno, err);
  if (setgid(0) != 0) return Fail(errno, err);
  if (setgroups(0, nullptr) != 0) {
    // Root started without CAP_SETGID may not clear the list; one that is
    // already empty, or holds only root's group, needs no clearing.
    const int errnum = errno;
    const std::vector<gid_t> groups = CurrentGroups();
    if (groups.size() > 1 || (groups.size() == 1 && groups[0] != 0)) return Fail(errnum, err);
  }
  jsonlog::Info("set UID to 0");
  return true;
}

CallerMaySignal::CallerMaySignal() {
  // Signal permission follows the sender's ids and the target's real or
  // saved user id; the effective id, which carries the privilege, stays 0.
  if (!setUserIdStart || callerUid == 0 || geteuid() != 0 || getuid() != 0) return;
  if (prctl(PR_SET_DUMPABLE, 0) != 0 ||
      setresuid(callerUid, static_cast<uid_t>(-1), static_cast<uid_t>(-1)) != 0) {
    base::ExitWithMessage(base::ExitStatus::StartFailed,
                          "Failed to run as the caller: " + base::ErrnoText(errno) + "\n");
  }
  entered_ = true;
}

CallerMaySignal::~CallerMaySignal() {
  if (entered_ && setresuid(0, static_cast<uid_t>(-1), static_cast<uid_t>(-1)) != 0) {
    FailRegain(errno);
  }
}

int OpenAsCaller(const char* path, int flags, mode_t mode) {
  if (!setUserIdStart || geteuid() != 0 || callerUid == 0) return open(path, flags, mode);
  // /proc/sys and some other kernel files decide access by the effective
  // user id, not the file-system one, so the effective ids themselves become
  // the caller's. The saved user id stays 0 and brings root back.
  const std::vector<gid_t> groups = CurrentGroups();
  const gid_t gid = getegid();
  const gid_t keep = static_cast<gid_t>(-1);
  // Each change of the effective ids resets the process's dumpable flag to
  // the host's fs.suid_dumpable: one the tool cleared stays cleared. Until it
  // is cleared again, a signal that dumps core would, where that setting is
  // 1, leave root's memory in a core file the caller owns; and the open may
  // wait as long as the caller likes (a FIFO). So no signal is taken in
  // between: one sent meanwhile waits until the ids and the flag are back.
  sigset_t every, before;
  sigfillset(&every);
  sigprocmask(SIG_SETMASK, &every, &before);
  const int dumpable = prctl(PR_GET_DUMPABLE);
  int fd = -1;
  int openErr = EPERM;
  if (setgroups(callerGroups.size(), callerGroups.data()) == 0 &&
      setresgid(keep, callerGid, keep) == 0 &&
      setresuid(static_cast<uid_t>(-1), callerUid, static_cast<uid_t>(-1)) == 0) {
    fd = open(path, flags, mode);
    openErr = errno;
  }
  if (geteuid() != 0 && seteuid(0) != 0) FailRegain(errno);
  if (setresgid(keep, gid, keep) != 0) FailRegain(errno);
  if (setgroups(groups.size(), groups.data()) != 0) FailRegain(errno);
  if (dumpable == 0 && prctl(PR_SET_DUMPABLE, 0) != 0) FailRegain(errno);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  if (fd < 0) errno = openErr;
  return fd;
}

}  // namespace loginuid
