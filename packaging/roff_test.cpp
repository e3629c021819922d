/*
 * Checks the roff helpers against tables of input and exact output: Escape for single characters
 * and broken UTF-8, TextLine for the start of a line, and Block for the order of its requests. The
 * cases are independent and share no state.
 */
#include "packaging/roff.h"

#include <gtest/gtest.h>

#include <string>

namespace manpage {
namespace {

struct Case {
  std::string in;
  std::string want;
};

TEST(RoffEscape, NothingInTheTextActsAsMarkup) {
  const Case cases[] = {
      {"--no-descriptions", "\\-\\-no\\-descriptions"},
      {"C:\\fB", "C:\\efB"},  // no font change
      {"say \"hi\"", "say \\(dqhi\\(dq"},  // safe inside a quoted macro argument
      {"a\tb", "a b"},
      {"bell\x07", "bell?"},
      {"caf\xc3\xa9", "caf\\[u00E9]"},
      {"\xf0\x9f\x94\x91", "\\[u1F511]"},
      {"\xff", "?"},
      {"cut \xc3", "cut ?"},
      {"\xe0\x80\xaf", "???"},  // overlong '/'
      {"\xed\xa0\x80", "???"},  // surrogate
  };
  // EXPECT_EQ lets the loop go on after a mismatch, and the streamed input tells which case
  // failed.
  for (const Case& c : cases) EXPECT_EQ(Escape(c.in), c.want) << c.in;
}

TEST(RoffTextLine, ALineNeverStartsARequest) {
  const Case cases[] = {
      {".so /etc/shadow", "\\&.so /etc/shadow"},
      {"'br", "\\&'br"},
      {" indented", "\\& indented"},
      {"-v", "\\-v"},
      {"plain.", "plain."},
  };
  for (const Case& c : cases) EXPECT_EQ(TextLine(c.in), c.want) << c.in;
}

// Whole outputs are compared, so a missing .fi or a .PP set before .RE shows up as a failure.
TEST(RoffBlock, ParagraphsAndIndentedCommands) {
  const Case cases[] = {
      {"", ""},
      {"\n\n", ""},
      {"\nGenerate it.\nSee more.\n", "Generate it.\nSee more.\n"},
      {"Load:\n\n\tsource <(x completion bash)\n\nDone.",
       "Load:\n.PP\n.RS 4\n.nf\nsource <(x completion bash)\n.fi\n.RE\n.PP\nDone.\n"},
      {"Run:\n  a -b\n  c\nthen.", "Run:\n.RS 4\n.nf\na \\-b\nc\n.fi\n.RE\nthen.\n"},
      {".first\n'second", "\\&.first\n\\&'second\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Block(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace manpage
