/*
 * Pins ErrnoText to the C library's exact wording for a few error numbers, with the first letter
 * lowered and later capitals absent.
 */
#include "base/errno_text.h"

#include <cerrno>

#include "gtest/gtest.h"

namespace base {
namespace {

TEST(ErrnoTextTest, FirstLetterLowerCase) {
  EXPECT_EQ(ErrnoText(EPERM), "operation not permitted");
  EXPECT_EQ(ErrnoText(ENOENT), "no such file or directory");
  EXPECT_EQ(ErrnoText(EBADF), "bad file descriptor");
  // Only the first letter changes.
  EXPECT_EQ(ErrnoText(ENOEXEC), "exec format error");
  EXPECT_EQ(ErrnoText(E2BIG), "argument list too long");
}

}  // namespace
}  // namespace base
