#include "base/utf8.h"

#include <string>

#include "gtest/gtest.h"

namespace base {
namespace {

struct Utf8Case {
  std::string bytes;
  std::size_t length;  // 0: not a well-formed sequence
  char32_t codePoint;
};

TEST(DecodeUtf8Test, Table) {
  const Utf8Case cases[] = {
      // Well-formed, at the edges of each length.
      {std::string(1, '\0'), 1, 0},
      {"A", 1, 0x41},
      {"\x7f", 1, 0x7f},
      {"\xc2\x80", 2, 0x80},
      {"\xdf\xbf", 2, 0x7ff},
      {"\xe0\xa0\x80", 3, 0x800},
      {"\xed\x9f\xbf", 3, 0xd7ff},
      {"\xee\x80\x80", 3, 0xe000},
      {"\xef\xbf\xbf", 3, 0xffff},
      {"\xf0\x90\x80\x80", 4, 0x10000},
      {"\xf0\x9f\x98\x80", 4, 0x1f600},
      {"\xf4\x8f\xbf\xbf", 4, 0x10ffff},
      // Only the first sequence counts.
      {"\xc3\xa9\xc3\xa9", 2, 0xe9},
      {"a\x80", 1, 0x61},
      // Overlong forms.
      {"\xc0\x80", 0, 0},
      {"\xc1\xbf", 0, 0},
      {"\xe0\x80\x80", 0, 0},
      {"\xe0\x9f\xbf", 0, 0},
      {"\xf0\x80\x80\x80", 0, 0},
      {"\xf0\x8f\xbf\xbf", 0, 0},
      // Surrogates.
      {"\xed\xa0\x80", 0, 0},
      {"\xed\xbf\xbf", 0, 0},
      // Above U+10FFFF, and bytes that begin no sequence.
      {"\xf4\x90\x80\x80", 0, 0},
      {"\xf5\x80\x80\x80", 0, 0},
      {"\xf8\x88\x80\x80\x80", 0, 0},
      {"\xff", 0, 0},
      // Cut short.
      {"", 0, 0},
      {"\xc3", 0, 0},
      {"\xe2\x82", 0, 0},
      {"\xf0\x9f\x98", 0, 0},
      // Broken by a byte that is no continuation byte.
      {"\xc3(", 0, 0},
      {"\xe2(\xa1", 0, 0},
      {"\xe2\x82(", 0, 0},
      {"\xf0\x9f\x98" "A", 0, 0},
      {"\xe2\x82\xc2\xac", 0, 0},
      // Lone continuation bytes.
      {"\x80", 0, 0},
      {"\xbf\xbf", 0, 0},
  };
  for (const Utf8Case& c : cases) {
    char32_t got = 0xfffffff;  // a value no decoding gives
    EXPECT_EQ(DecodeUtf8(c.bytes, &got), c.length) << testing::PrintToString(c.bytes);
    EXPECT_EQ(got, c.length == 0 ? char32_t{0xfffffff} : c.codePoint) << testing::PrintToString(c.bytes);
  }
}

}  // namespace
}  // namespace base
