#include "loginuid/loginuid.h"

#include <unistd.h>

#include <cerrno>

#include "jsonlog/errno_text.h"
#include "jsonlog/jsonlog.h"
#include "jsonlog/write_all.h"

namespace loginuid {

namespace {

bool Fail(int errnum, std::string* err) {
  std::string text = jsonlog::ErrnoText(errnum);
  jsonlog::ErrorWith(text, "");
  *err = text;
  return false;
}

}  // namespace

bool SetUIDZero(std::string* err) {
  // glibc's setuid and setgid change the ids of every thread of the process,
  // unlike the raw system calls, which change only the calling thread. The
  // user id goes first: once it is 0, changing the group id is permitted.
  if (setuid(0) != 0) return Fail(errno, err);
  if (setgid(0) != 0) return Fail(errno, err);
  jsonlog::Info("set UID to 0");
  return true;
}

void PreRun(bool verbose) {
  if (verbose) jsonlog::SetLevel(jsonlog::Level::Debug);
  std::string err;
  if (SetUIDZero(&err)) return;
  std::string message = "Failed to drop loginuid: " + err + "\n";
  int ignored = 0;
  jsonlog::WriteAll(STDERR_FILENO, message, &ignored);
  // Nothing is buffered in front of the descriptors, so nothing is lost.
  _exit(99);
}

}  // namespace loginuid
