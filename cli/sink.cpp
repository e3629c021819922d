#include "cli/sink.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace cli {

namespace {

// The system's description of an error number, beginning in lower case.
std::string ErrnoText(int errnum) {
  char buf[256];
  std::string text = strerror_r(errnum, buf, sizeof buf);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

}  // namespace

bool FdSink::Write(std::string_view data, std::string* err) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd_, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      *err = "write " + name_ + ": " + ErrnoText(errno);
      return false;
    }
    if (n == 0) {  // no progress on a non-empty request: never loop forever
      *err = "write " + name_ + ": " + ErrnoText(EIO);
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace cli
