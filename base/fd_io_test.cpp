/*
 * Writes a file twice in a fresh temporary directory, reads it back, then provokes an open error
 * to check the message.
 */
#include "base/fd_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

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
  // Zero-filled and longer than the text, so the seven bytes read end in a NUL for the string
  // comparison.
  char buf[32] = {};
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(read(fd, buf, sizeof buf), 7);
  close(fd);
  EXPECT_STREQ(buf, "second\n");

  // O_CREAT makes no parent directories, so the open itself fails.
  const std::string missing = std::string(dir) + "/no/such/out";
  EXPECT_FALSE(WriteFile(missing, "x", &err));
  EXPECT_EQ(err, "open " + missing + ": no such file or directory");
  unlink(path.c_str());
  rmdir(dir);
}

}  // namespace
}  // namespace base
