#include "base/fd_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include "gtest/gtest.h"

namespace base {
namespace {

TEST(WriteFileTest, WritesTheWholeTextOrSaysWhy) {
  char dir[] = "/tmp/base-writefile.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/out";
  std::string err;
  ASSERT_TRUE(WriteFile(path, "first\n", &err)) << err;
  ASSERT_TRUE(WriteFile(path, "second\n", &err)) << err;  // truncates
  char buf[32] = {};
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(read(fd, buf, sizeof buf), 7);
  close(fd);
  EXPECT_STREQ(buf, "second\n");

  const std::string missing = std::string(dir) + "/no/such/out";
  EXPECT_FALSE(WriteFile(missing, "x", &err));
  EXPECT_EQ(err, "open " + missing + ": no such file or directory");
  unlink(path.c_str());
  rmdir(dir);
}

// More than a pipe holds: the writer must go on after each partial write
// while the reader drains the pipe.
TEST(WriteAllTest, FinishesAPartialWrite) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  const std::string text(4 * static_cast<std::size_t>(fcntl(fds[1], F_GETPIPE_SZ)), 'x');
  std::string got;
  std::thread reader([&] {
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
  });
  int err = 0;
  EXPECT_TRUE(WriteAll(fds[1], text, &err)) << err;
  close(fds[1]);
  reader.join();
  close(fds[0]);
  EXPECT_EQ(got, text);
}

TEST(WriteAllTest, ReportsTheErrorNumber) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  close(fds[1]);
  int err = 0;
  EXPECT_FALSE(WriteAll(fds[1], "x", &err));
  EXPECT_EQ(err, EBADF);
  close(fds[0]);
}

}  // namespace
}  // namespace base
