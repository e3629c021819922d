#include "tov_privileged_cmd/completion_debug.h"

#include <fcntl.h>
#include <sys/fsuid.h>
#include <unistd.h>

#include <cstdlib>

#include "cli/sink.h"

namespace cmd {

namespace {

uid_t callerUid = static_cast<uid_t>(-1);
gid_t callerGid = static_cast<gid_t>(-1);

// Opens `path` for appending with the caller's rights. After the privilege
// step every id of the process is 0, so a set-user-id install would otherwise
// let any caller append its own words to any file on the host. The file-system
// ids decide access on Linux; they are switched to the caller's for the one
// open and switched back at once. The supplementary groups are still the
// caller's own, as the tool received them.
int OpenAsCaller(const char* path) {
  if (callerUid == static_cast<uid_t>(-1)) return -1;
  const uid_t uid = static_cast<uid_t>(setfsuid(callerUid));
  const gid_t gid = static_cast<gid_t>(setfsgid(callerGid));
  // setfsuid cannot report failure: ask again and refuse unless it took.
  int fd = -1;
  if (static_cast<uid_t>(setfsuid(callerUid)) == callerUid &&
      static_cast<gid_t>(setfsgid(callerGid)) == callerGid) {
    fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
  }
  setfsgid(gid);
  setfsuid(uid);
  return fd;
}

}  // namespace

void RememberCaller() {
  callerUid = getuid();
  callerGid = getgid();
}

void AppendCompletionDebugLine(std::string_view line) {
  const char* path = std::getenv("BASH_COMP_DEBUG_FILE");
  if (path == nullptr || *path == '\0') return;
  int fd = OpenAsCaller(path);
  if (fd < 0) return;
  std::string ignored;
  cli::FdSink(fd, path).Write(line, &ignored);
  close(fd);
}

}  // namespace cmd
