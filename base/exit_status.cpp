#include "base/exit_status.h"

#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "base/fd_io.h"

namespace base {

namespace {

// Every way the tool ends goes through here.
[[noreturn]] void EndProcess(int code) {
#if defined(__SANITIZE_ADDRESS__)
  // _exit skips LeakSanitizer's check at exit: instrumented builds run it
  // here. It runs once per process; a set-user-id start ran it already.
  __lsan_do_leak_check();
#endif
  _exit(code);
}

}  // namespace

void Exit(ExitStatus status) { EndProcess(static_cast<int>(status)); }

void ExitWithMessage(ExitStatus status, std::string_view message) {
  // One write: a message is never interleaved with another writer's. A
  // short write to a pipe or terminal is finished, an error is ignored: the
  // status is what the caller acts on.
  int ignored = 0;
  WriteAll(STDERR_FILENO, message, &ignored);
  Exit(status);
}

void ExitWithChildStatus(int code) {
  if (code < 0) Exit(ExitStatus::StartFailed);
  // The kernel passes on only the low eight bits of an exit code.
  EndProcess(code & 0xff);
}

}  // namespace base
