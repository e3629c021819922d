/*
 * Checks the flag grammar by running word lists through ParseFlags against one small flag set and
 * comparing the outcome as text. The fixture binds each flag to a member variable, and Parse folds
 * those variables, the positional words and the changed marks into one line. Because the set
 * outlives a single parse, whoever parses twice in one test must first reset both the variables
 * and the marks.
 */
#include <gtest/gtest.h>

#include "cli/parse.h"
#include "cli/text.h"

namespace {

// A set with booleans f and r, texts p and n, and a text without shorthand.
class ParseTest : public ::testing::Test {
 protected:
  ParseTest() {
    // The set keeps the addresses of the members below, so a parse shows up directly in them. The
    // expected "changed:" lists follow the order of these definitions, not that of the words:
    // "-rf" gives "force recurse".
    set.DefineBool(&force, "force", 'f', false, "");
    set.DefineBool(&recurse, "recurse", 'r', false, "");
    set.DefineText(&path, "path", 'p', "", "");
    set.DefineText(&nic, "nic", 'n', "", "");
    set.DefineText(&device, "device", "", "");
  }

  // The outcome as one comparable line.
  std::string Parse(const cli::Args& words) {
    cli::ParseResult result;
    std::string err;
    // On failure only the message is compared, so a row that fails says nothing about flags
    // assigned before the error.
    if (!cli::ParseFlags(set, words, &result, &err)) return "error: " + err;
    std::string changed;
    for (const cli::Flag* f : set.All()) {
      if (f->changed) changed += " " + f->name;
    }
    // to_string turns the booleans into 0 or 1. The positional words are joined without quoting,
    // so an empty word shows only as a doubled space, as in "[a  - b]".
    return "f=" + std::to_string(force) + " r=" + std::to_string(recurse) + " p=" + path +
           " n=" + nic + " d=" + device + " pos=" + cli::FormatList(result.positional) +
           (result.dashDash ? " --" : "") + " changed:" + changed;
  }

  cli::FlagSet set;
  bool force = false;
  bool recurse = false;
  std::string path, nic, device;
};

TEST_F(ParseTest, Grammar) {
  // Rows worth keeping in mind: "-n" followed by "--" takes the "--" as its value, so flag parsing
  // does not end there; "-f=false" leaves force at its default yet still marks it changed; and
  // "-rn" names only "-n" in its error, because r has already been removed from the group.
  const struct {
    cli::Args words;
    std::string want;
  } cases[] = {
      {{}, "f=0 r=0 p= n= d= pos=[] changed:"},
      {{"a", "", "-", "b"}, "f=0 r=0 p= n= d= pos=[a  - b] changed:"},
      {{"-f", "x", "--path", "/p"}, "f=1 r=0 p=/p n= d= pos=[x] changed: force path"},
      {{"--nic", "-v"}, "f=0 r=0 p= n=-v d= pos=[] changed: nic"},
      {{"--nic="}, "f=0 r=0 p= n= d= pos=[] changed: nic"},
      {{"--nic=a=b"}, "f=0 r=0 p= n=a=b d= pos=[] changed: nic"},
      {{"-n="}, "f=0 r=0 p= n== d= pos=[] changed: nic"},
      {{"-neth0"}, "f=0 r=0 p= n=eth0 d= pos=[] changed: nic"},
      {{"-n=eth0"}, "f=0 r=0 p= n=eth0 d= pos=[] changed: nic"},
      {{"-n", "--"}, "f=0 r=0 p= n=-- d= pos=[] changed: nic"},
      {{"-rf", "-p", "/x"}, "f=1 r=1 p=/x n= d= pos=[] changed: force recurse path"},
      {{"-rfp", "/x"}, "f=1 r=1 p=/x n= d= pos=[] changed: force recurse path"},
      {{"-rfp/x"}, "f=1 r=1 p=/x n= d= pos=[] changed: force recurse path"},
      {{"-f=false"}, "f=0 r=0 p= n= d= pos=[] changed: force"},
      {{"--force", "false"}, "f=1 r=0 p= n= d= pos=[false] changed: force"},
      {{"--force=0"}, "f=0 r=0 p= n= d= pos=[] changed: force"},
      {{"--force=F"}, "f=0 r=0 p= n= d= pos=[] changed: force"},
      {{"--force=False"}, "f=0 r=0 p= n= d= pos=[] changed: force"},
      {{"--nic", "a", "--nic", "b"}, "f=0 r=0 p= n=b d= pos=[] changed: nic"},
      {{"--device", "sda", "x", "--", "-f", "--bogus"},
       "f=0 r=0 p= n= d=sda pos=[x -f --bogus] -- changed: device"},
      {{"--bogus"}, "error: unknown flag: --bogus"},
      {{"--bogus=1"}, "error: unknown flag: --bogus"},
      {{"---x"}, "error: bad flag syntax: ---x"},
      {{"--=x"}, "error: bad flag syntax: --=x"},
      {{"--nic"}, "error: flag needs an argument: --nic"},
      {{"-n"}, "error: flag needs an argument: 'n' in -n"},
      {{"-rn"}, "error: flag needs an argument: 'n' in -n"},
      {{"-fx"}, "error: unknown shorthand flag: 'x' in -x"},
      {{"-f="}, "error: unknown shorthand flag: '=' in -="},
      {{"-xf"}, "error: unknown shorthand flag: 'x' in -xf"},
      {{"-\xc3\xa9"}, "error: unknown shorthand flag: '\\xc3' in -\xc3\xa9"},
      {{"--force=no"},
       R"(error: invalid argument "no" for "-f, --force" flag: bool: parsing "no": invalid syntax)"},
      {{"-f=yes"},
       R"(error: invalid argument "yes" for "-f, --force" flag: bool: parsing "yes": invalid syntax)"},
      // Parsing stops at the first failure, even before a help flag.
      {{"-f", "--nic"}, "error: flag needs an argument: --nic"},
  };
  for (const auto& c : cases) {
    // The fixture is built once for the whole table, so without these resets a value or mark from
    // one row would leak into the next one's line.
    for (cli::Flag* f : set.All()) f->changed = false;
    force = recurse = false;
    path = nic = device = "";
    EXPECT_EQ(Parse(c.words), c.want) << cli::FormatList(c.words);
  }
}

// Large input must neither be cut short nor fail, in the number of words or in the length of one.
TEST_F(ParseTest, ManyWordsAndLongWords) {
  cli::Args words(20000, "w");
  words.push_back(std::string(100000, 'x'));
  words.push_back("--path=" + std::string(100000, '/'));
  cli::ParseResult result;
  std::string err;
  ASSERT_TRUE(cli::ParseFlags(set, words, &result, &err));
  // 20000 short words and the long one make 20001; the "--path=" word is consumed as a flag and
  // does not count.
  EXPECT_EQ(result.positional.size(), 20001u);
  EXPECT_EQ(path.size(), 100000u);
}

}  // namespace
