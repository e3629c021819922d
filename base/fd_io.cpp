/*
 * Carries whole texts over raw system calls, so that callers see neither partial transfers nor
 * interrupted reads and writes. WriteFile sends its text through WriteAll and turns the bare error
 * number into a message. ReadFile runs its own loop, up to a byte limit.
 */
#include "base/fd_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/descriptor.h"
#include "base/errno_text.h"

namespace base {

bool WriteAll(int fd, std::string_view data, int* err) {
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      *err = errno;
      return false;
    }
    if (n == 0) {  // no progress on a non-empty request: never loop forever
      *err = EIO;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool WriteFile(const std::string& path, std::string_view text, std::string* err) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    *err = "open " + path + ": " + ErrnoText(errno);
    return false;
  }
  int werr = 0;
  if (!WriteAll(fd, text, &werr)) {
    *err = "write " + path + ": " + ErrnoText(werr);
    close(fd);
    return false;
  }
  // Some file systems report a failed write only at close, so its result counts here; a Descriptor
  // would drop it.
  if (close(fd) != 0) {
    *err = "close " + path + ": " + ErrnoText(errno);
    return false;
  }
  return true;
}

bool ReadFile(const char* path, std::size_t maxBytes, std::string* text, int* err) {
  Descriptor fd(open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) {
    *err = errno;
    return false;
  }
  char buffer[4096];
  std::size_t left = maxBytes;
  while (left > 0) {
    // With a limit of 5000, a first read that fills the 4096-byte buffer leaves 904 to ask for, so
    // the limit is never passed.
    const ssize_t got = read(fd.get(), buffer, left < sizeof buffer ? left : sizeof buffer);
    if (got == 0) return true;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *err = errno;
      return false;
    }
    text->append(buffer, static_cast<std::size_t>(got));
    left -= static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace base
