// tov_privileged_cmd: runs a fixed set of privileged operations for the tov
// framework's service account, and its signed helper script.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "audit/audit.h"
#include "tov_privileged_cmd/cmd/root_command.h"
#include "tov_privileged_cmd/completion_debug.h"

namespace {

// A caller may start the tool with descriptor 0, 1 or 2 closed. The next file
// the tool opened would then take that number, and its messages, or a
// child's output, would go into that file. The null device takes any closed
// one first; open gives the lowest free number, so they fill in order.
void OpenStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) != fd) _exit(255);
  }
}

}  // namespace

int main(int argc, char** argv) {
  OpenStandardDescriptors();
  cmd::RememberCaller();
  audit::RememberCaller();
  cli::Args args;
  if (argc > 1) args.assign(argv + 1, argv + argc);
  cmd::Execute(tovexec::Background(), args);
  return 0;
}
