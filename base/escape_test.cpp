/*
 * Runs EscapeHostile over one table of paths, control characters, broken UTF-8 and separators, and
 * compares the exact bytes that come out.
 */
#include "base/escape.h"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(EscapeHostile, ShowsWhatCouldForgeALineOrDriveATerminal) {
  // Inputs holding a NUL are given a length, since a plain literal would end there; a literal is
  // split where a hexadecimal digit would be read into the escape before it.
  const struct {
    std::string in;
    // Set only in the last row, where ';' becomes \x3b and the spaces around it stay.
    std::string alsoHex;
    std::string out;
  } cases[] = {
      {"/media/nobody/USB stick", "", "/media/nobody/USB stick"},
      {std::string("a\nb\rc\x7f\0d", 8), "", "a\\x0ab\\x0dc\\x7f\\x00d"},
      {std::string("a\nb\rc\x7f\0d\xc3\xa9", 10), "", "a\\x0ab\\x0dc\\x7f\\x00d\xc3\xa9"},
      {"\x9b" "2J\\x41", "", "\\x9b" "2J\\\\x41"},
      {"caf\xc3\xa9 \xe2\x9c\x93", "", "caf\xc3\xa9 \xe2\x9c\x93"},        // well-formed UTF-8 stays
      {"\x9b" "[2J \xc2\x9b", "", "\\x9b[2J \\xc2\\x9b"},                // CSI, raw and as C1
      {"\xff\xc3", "", "\\xff\\xc3"},                                  // not UTF-8
      {"a\xe2\x80\xae" "b", "", "a\\xe2\\x80\\xae" "b"},                 // right-to-left override
      {"\\x41", "", "\\\\x41"},                                          // no forged escape
      {"a ; b;c", ";", "a \\x3b b\\x3bc"},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeHostile(c.in, c.alsoHex), c.out) << c.in;
}

}  // namespace
}  // namespace base
