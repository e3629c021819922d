/*
 * Checks ownership against the kernel: after a move, reset, release or destruction, fcntl tells
 * whether the descriptor number is still open.
 */
#include "base/descriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <utility>

#include "gtest/gtest.h"

namespace base {
namespace {

bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

int OpenNull() { return open("/dev/null", O_RDONLY | O_CLOEXEC); }

TEST(DescriptorTest, ClosesWhatItOwnsOnce) {
  int first = OpenNull();
  int second = OpenNull();
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  {
    Descriptor a(first);
    Descriptor b(std::move(a));
    EXPECT_EQ(a.get(), -1);
    EXPECT_EQ(b.get(), first);
    Descriptor c(second);
    c = std::move(b);  // closes second, takes first
    EXPECT_FALSE(IsOpen(second));
    EXPECT_TRUE(IsOpen(first));
    // The argument is opened before Reset closes the old descriptor, so the new one cannot reuse
    // the number in `first` and upset the next check.
    c.Reset(OpenNull());
    EXPECT_FALSE(IsOpen(first));
    second = c.get();
  }
  EXPECT_FALSE(IsOpen(second));
}

TEST(DescriptorTest, ReleaseHandsTheDescriptorOver) {
  int fd = OpenNull();
  ASSERT_GE(fd, 0);
  {
    Descriptor owner(fd);
    EXPECT_EQ(owner.Release(), fd);
    EXPECT_EQ(owner.get(), -1);
  }
  EXPECT_TRUE(IsOpen(fd));
  close(fd);
}

}  // namespace
}  // namespace base
