#include "tov_privileged_cmd/completion_debug.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "cli/sink.h"
#include "loginuid/loginuid.h"

namespace commands {

namespace {

// The file is opened with the caller's own ids (loginuid::OpenAsCaller), so
// a set-user-id install lets no caller append to a file it could not append
// to itself. Opening does not wait: a FIFO without a reader fails at once,
// and anything but a regular file (a FIFO with a reader, a terminal, a
// device) is closed again unwritten.
int OpenDebugFile(const char* path) {
  int fd = loginuid::OpenAsCaller(
      path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

void AppendCompletionDebugLine(std::string_view line) {
  const char* path = std::getenv("BASH_COMP_DEBUG_FILE");
  if (path == nullptr || *path == '\0') return;
  int fd = OpenDebugFile(path);
  if (fd < 0) return;
  std::string ignored;
  cli::FdSink(fd, path).Write(line, &ignored);
  close(fd);
}

}  // namespace commands
