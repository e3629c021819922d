/*
 * Runs FdSink against real pipes, once with a reader draining the data and once on a closed
 * descriptor.
 */
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "cli/sink.h"

namespace {

TEST(FdSinkTest, WritesEverythingThroughAPipe) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  // Larger than a pipe's buffer: the write continues after partial writes.
  const std::string data(1 << 20, 'z');
  std::string got;
  // The pipe cannot hold the whole megabyte, so Write would block forever without a concurrent
  // reader.
  std::thread reader([&] {
    char buf[65536];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
  });
  std::string err;
  EXPECT_TRUE(cli::FdSink(fds[1], "/dev/stdout").Write(data, &err)) << err;
  // Closing the write end gives the reader its end of file; joining first would hang.
  close(fds[1]);
  reader.join();
  close(fds[0]);
  EXPECT_EQ(got, data);
}

TEST(FdSinkTest, ReportsTheSystemError) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  close(fds[0]);
  close(fds[1]);
  std::string err;
  EXPECT_FALSE(cli::FdSink(fds[1], "/dev/stdout").Write("x", &err));
  EXPECT_EQ(err, "write /dev/stdout: bad file descriptor");
}

}  // namespace
