#include "tov_privileged_cmd/cmd/caller_names.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include "base/descriptor.h"
#include "base/path.h"
#include "loginuid/loginuid.h"

namespace commands {

namespace {

// Whether the caller could list `dir` itself, with its own ids: its
// effective ids for one open, which sees every directory on the way as the
// caller would.
bool CallerMayList(const std::string& dir) {
  base::Descriptor fd(
      loginuid::OpenAsCaller(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC, 0));
  return fd.get() >= 0;
}

bool WroteIt(const std::string& at, const std::string& callerPath) {
  return callerPath == at || callerPath.starts_with(at + "/");
}

}  // namespace

std::string CallerPath(const std::string& workDir, const std::string& scriptArg) {
  std::string path = workDir + "/" + scriptArg;
  if (!path.starts_with('/')) {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return {};
    path = std::string(cwd) + "/" + path;
  }
  return base::CleanPath(path);
}

bool CallerMayName(const std::string& path, const std::string& callerPath) {
  for (std::string at = path; at != "/"; at = base::ParentPath(at)) {
    if (!WroteIt(at, callerPath) && !CallerMayList(base::ParentPath(at))) return false;
  }
  return true;
}

std::string NameForCaller(const std::string& path, const std::string& callerPath) {
  if (CallerMayName(path, callerPath)) return path;
  std::string above = base::ParentPath(path);
  while (!CallerMayName(above, callerPath)) above = base::ParentPath(above);
  return "an entry below " + above;
}

}  // namespace commands
