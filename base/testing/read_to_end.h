// For unit tests that collect what a child process wrote to a pipe or file.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <string>

namespace base_test {

// Everything left to read on `fd`, up to its end; a read interrupted by a
// signal is retried. The descriptor stays open.
inline std::string ReadToEnd(int fd) {
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) text.append(buf, static_cast<std::size_t>(n));
  }
  return text;
}

}  // namespace base_test
