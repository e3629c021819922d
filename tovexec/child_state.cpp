#include "tovexec/child_state.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/errno_text.h"
#include "loginuid/loginuid.h"

namespace tovexec {

namespace {

// Each limit, and the floor of a fresh root session: the lower of process
// 1's soft limit and the value the kernel itself starts the first process
// with (unlimited, 8 MiB of stack and of locked memory, 1024 open files,
// 800 KiB of message queues). The kernel's value keeps a host whose init
// raised a limit from demanding that much of every caller; process 1's keeps
// a host that set a limit lower from being overruled. The kernel sizes the
// process count and pending signal limits from memory at boot, so process
// 1's value is the one to go by there. Kernels before 5.16 started the first
// process with 64 KiB of locked memory; process 1's lower value then rules.
struct Limit {
  int resource;
  const char* name;
  rlim_t kernelStart;
};
constexpr Limit LIMITS[] = {
    {RLIMIT_FSIZE, "RLIMIT_FSIZE", RLIM_INFINITY},
    {RLIMIT_NOFILE, "RLIMIT_NOFILE", 1024},
    {RLIMIT_NPROC, "RLIMIT_NPROC", RLIM_INFINITY},
    {RLIMIT_CPU, "RLIMIT_CPU", RLIM_INFINITY},
    {RLIMIT_STACK, "RLIMIT_STACK", 8 * 1024 * 1024},
    {RLIMIT_AS, "RLIMIT_AS", RLIM_INFINITY},
    {RLIMIT_DATA, "RLIMIT_DATA", RLIM_INFINITY},
    {RLIMIT_SIGPENDING, "RLIMIT_SIGPENDING", RLIM_INFINITY},
    {RLIMIT_MSGQUEUE, "RLIMIT_MSGQUEUE", 819200},
    {RLIMIT_RTTIME, "RLIMIT_RTTIME", RLIM_INFINITY},
    {RLIMIT_MEMLOCK, "RLIMIT_MEMLOCK", 8 * 1024 * 1024},
};

}  // namespace

void ClampUmask() {
  const mode_t caller = umask(022);
  umask(caller | 022);
}

bool DisableCoreFiles() {
  rlimit core{};
  if (getrlimit(RLIMIT_CORE, &core) != 0) return false;
  if (core.rlim_cur == 0) return true;
  core.rlim_cur = 0;
  return setrlimit(RLIMIT_CORE, &core) == 0;
}

rlimit RaisedLimit(rlimit current, rlim_t floor) {
  rlimit raised = current;
  raised.rlim_cur = std::max(current.rlim_cur, floor);
  raised.rlim_max = std::max(current.rlim_max, raised.rlim_cur);
  return raised;
}

bool RestoreLoweredLimits(std::string* err) {
  for (const Limit& limit : LIMITS) {
    const auto resource = static_cast<__rlimit_resource>(limit.resource);
    rlimit init{};
    rlimit current{};
    if (prlimit(1, resource, nullptr, &init) != 0 || getrlimit(resource, &current) != 0) {
      *err = std::string("Failed to read resource limit ") + limit.name + ": " +
             base::ErrnoText(errno) + "\n";
      return false;
    }
    rlimit raised = RaisedLimit(current, std::min(init.rlim_cur, limit.kernelStart));
    if (raised.rlim_cur == current.rlim_cur && raised.rlim_max == current.rlim_max) continue;
    if (setrlimit(resource, &raised) != 0) {
      *err = std::string("Failed to restore resource limit ") + limit.name + ": " +
             base::ErrnoText(errno) + "\n";
      return false;
    }
  }
  return true;
}

bool PrepareProcessState(std::string* err) {
  static bool prepared = false;
  if (prepared) return true;
  ClampUmask();
  std::string failure;
  if (!DisableCoreFiles()) {
    failure = "Failed to disable core files\n";
  } else if (loginuid::StartedSetUserId()) {
    RestoreLoweredLimits(&failure);
  }
  if (!failure.empty()) {
    if (err != nullptr) *err = std::move(failure);
    return false;
  }
  prepared = true;
  return true;
}

}  // namespace tovexec
