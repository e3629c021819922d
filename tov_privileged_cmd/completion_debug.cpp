#include "tov_privileged_cmd/completion_debug.h"

#include <fcntl.h>

#include <cstdlib>

#include "base/descriptor.h"
#include "base/fd_io.h"
#include "loginuid/loginuid.h"

namespace commands {

namespace {

// The file is opened with the caller's own ids (loginuid::OpenAsCaller), so
// a set-user-id install lets no caller append to a file it could not append
// to itself, and nothing is opened as root. Neither opening nor writing
// waits: a FIFO without a reader fails at once, and a line that a full pipe,
// FIFO or terminal would block on is dropped. Any file that opens takes the
// line: a regular file, a pipe or FIFO, a terminal, /dev/stderr.
base::Descriptor OpenDebugFile(const char* path) {
  return base::Descriptor(loginuid::OpenAsCaller(
      path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644));
}

}  // namespace

void AppendCompletionDebugLine(std::string_view line) {
  const char* path = std::getenv("BASH_COMP_DEBUG_FILE");
  if (path == nullptr || *path == '\0') return;
  const base::Descriptor file = OpenDebugFile(path);
  if (file.get() < 0) return;
  // Debugging output only: a failed write is not reported.
  int ignored = 0;
  base::WriteAll(file.get(), line, &ignored);
}

}  // namespace commands
