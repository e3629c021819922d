/*
 * Pins the exact text that the quoting functions produce for words echoed in messages. Quote is
 * covered by a table of inputs, QuoteByte and QuoteList by single expectations, and FormatList
 * serves as the contrast that escapes nothing.
 */
#include <gtest/gtest.h>

#include "cli/quote.h"
#include "cli/text.h"

namespace {

using namespace std::string_literals;

TEST(QuoteTest, EscapesWhatATerminalWouldInterpret) {
  // The s suffix on the row that starts with \x00 keeps the string from ending at that zero byte.
  // The literal before "abc" is split because a hex escape would otherwise swallow those letters
  // as further digits.
  const struct {
    std::string in;
    std::string want;
  } cases[] = {
      {"stat", R"("stat")"},
      {"", R"("")"},
      {R"(a"b\c)", R"("a\"b\\c")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {"\x00\x01\x1b[31m\x7f"s, R"("\x00\x01\x1b[31m\x7f")"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
      {"\xc2\x85\xc2\x9b", R"("\u0085\u009b")"},              // C1 controls
      {"\xe2\x80\xa8\xe2\x80\xa9", R"("\u2028\u2029")"},      // line and paragraph separators
      {"\xe2\x80\xae" "abc", R"("\u202eabc")"},               // right-to-left override
      {"\xef\xbb\xbf", R"("\ufeff")"},
      {"\xf3\xa0\x80\x81", R"("\U000e0001")"},
      {"\xff\xfe", R"("\xff\xfe")"},                          // not UTF-8
      {"\xe2\x82", R"("\xe2\x82")"},                          // cut short
      {"\xc0\xaf", R"("\xc0\xaf")"},                          // overlong
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},                  // surrogate
      {"\xf4\x90\x80\x80", R"("\xf4\x90\x80\x80")"},          // above U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(cli::Quote(c.in), c.want) << c.want;
}

TEST(QuoteTest, QuoteByteUsesSingleQuotes) {
  EXPECT_EQ(cli::QuoteByte('x'), "'x'");
  EXPECT_EQ(cli::QuoteByte('='), "'='");
  // Only the single quote and the backslash need a backslash here, so a double quote stays as it
  // is.
  EXPECT_EQ(cli::QuoteByte('"'), "'\"'");
  EXPECT_EQ(cli::QuoteByte('\''), R"('\'')");
  EXPECT_EQ(cli::QuoteByte('\\'), R"('\\')");
  EXPECT_EQ(cli::QuoteByte('\n'), R"('\n')");
  EXPECT_EQ(cli::QuoteByte(0), R"('\x00')");
  EXPECT_EQ(cli::QuoteByte(0x7f), R"('\x7f')");
  EXPECT_EQ(cli::QuoteByte(0xc3), R"('\xc3')");
}

TEST(QuoteTest, QuoteListBackquotesWhatItCan) {
  EXPECT_EQ(cli::QuoteList({}), "[]");
  EXPECT_EQ(cli::QuoteList({"foo", "bar"}), "[`foo` `bar`]");
  // An empty word still shows as a pair of back quotes, and a tab does not force the escaped form.
  EXPECT_EQ(cli::QuoteList({"", "a\tb", "caf\xc3\xa9"}), "[`` `a\tb` `caf\xc3\xa9`]");
  EXPECT_EQ(cli::QuoteList({"a`b", "x\ny", "\xff", "\x7f"}), R"(["a`b" "x\ny" "\xff" "\x7f"])");
  EXPECT_EQ(cli::QuoteList({"\xe2\x80\xae"}), R"(["\u202e"])");
}

TEST(QuoteTest, FormatListPrintsWordsUnchanged) {
  EXPECT_EQ(cli::FormatList({}), "[]");
  EXPECT_EQ(cli::FormatList({"--bogus"}), "[--bogus]");
  // The space goes between words, so a final empty word leaves a trailing one.
  EXPECT_EQ(cli::FormatList({"a b", ""}), "[a b ]");
}

}  // namespace
