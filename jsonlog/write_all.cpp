/*
 * Calls write until the view is empty, dropping the accepted bytes each time; empty data succeeds
 * without any call.
 */
#include "jsonlog/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace jsonlog {

bool WriteAll(int fd, std::string_view data, int* err) {
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      *err = errno;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace jsonlog
