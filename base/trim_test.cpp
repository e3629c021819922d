#include "base/trim.h"

#include <string>

#include "gtest/gtest.h"

namespace base {
namespace {

// Settings built into the tool are trimmed at compile time.
static_assert(Trim("\n KEY \r\n") == "KEY");

TEST(TrimTest, AsciiWhiteSpaceAtBothEndsOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {" \t\n\v\f\rkey\r\n\f\v\t ", "key"},
      {"a b\tc", "a b\tc"},
      {" \t\n\v\f\r", ""},
      {"", ""},
      // Not white space in the C locale: NUL, a no-break space, U+3000.
      {std::string("\0x\0", 3), std::string("\0x\0", 3)},
      {"\xc2\xa0x\xc2\xa0", "\xc2\xa0x\xc2\xa0"},
      {"\xe3\x80\x80x", "\xe3\x80\x80x"},
  };
  for (const auto& [text, want] : cases) {
    EXPECT_EQ(Trim(text), want) << testing::PrintToString(text);
  }
}

TEST(TrimTest, OneEndAndOtherSets) {
  EXPECT_EQ(TrimLeft(" \tx \t"), "x \t");
  EXPECT_EQ(TrimRight(" \tx \t"), " \tx");
  EXPECT_EQ(TrimRight("x \t\r\n", " \t\r"), "x \t\r\n");
  EXPECT_EQ(TrimRight("x\n \t\r", " \t\r"), "x\n");
  EXPECT_EQ(TrimLeft("\r\n\t x", " \t"), "\r\n\t x");
  EXPECT_EQ(TrimLeft(" \t\r\n", " \t"), "\r\n");
  EXPECT_EQ(TrimRight("42 \n\n", "\n "), "42");
  EXPECT_EQ(TrimRight("\n \n", "\n "), "");
}

}  // namespace
}  // namespace base
