/*
 * Runs a function in a forked child and gathers its output and wait status. RunForked points the
 * child's descriptors 1 and 2 at two pipes, drains both through ReadBoth, then collects the child
 * with waitpid. Reading comes before waiting because a child blocked on a full pipe would never
 * end.
 */
#include "base/testing/forked.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace base_test {

namespace {

// Reads both pipes until each ends, whichever the child fills first.
void ReadBoth(int outFd, int errFd, Forked* result) {
  pollfd fds[2] = {{.fd = outFd, .events = POLLIN, .revents = 0}, {.fd = errFd, .events = POLLIN, .revents = 0}};
  std::string* texts[2] = {&result->out, &result->err};
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      std::abort();
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        texts[i]->append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        // poll skips negative descriptors, so -1 retires this pipe, and the outer loop stops once
        // both are retired.
        fds[i].fd = -1;
      }
    }
  }
}

}  // namespace

Forked RunForked(const std::function<void()>& body) {
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) std::abort();
  const pid_t pid = fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    if (dup3(out[1], STDOUT_FILENO, O_CLOEXEC) < 0 || dup3(err[1], STDERR_FILENO, O_CLOEXEC) < 0) _exit(120);
    body();
    // _exit flushes no stdio buffers and runs no exit handlers, so text the body leaves buffered
    // does not reach the pipe.
    _exit(0);
  }
  // With the parent's copies of the write ends open, the reads would never see the end of the
  // pipes.
  close(out[1]);
  close(err[1]);
  Forked result;
  ReadBoth(out[0], err[0], &result);
  while (waitpid(pid, &result.status, 0) < 0 && errno == EINTR) {
  }
  return result;
}

}  // namespace base_test
