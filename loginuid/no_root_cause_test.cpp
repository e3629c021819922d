// What a failed privilege step names as its cause with --verbose.
#include "loginuid/no_root_cause.h"

#include <linux/capability.h>
#include <sys/stat.h>

#include <cerrno>
#include <functional>
#include <string>

#include "gtest/gtest.h"

namespace loginuid {
namespace {

// The text holds the fields in another order than ReadStatusFacts asks for them, between lines it
// ignores, so each lookup must search from the start.
TEST(NoRootCauseTest, ReadsTheStatusLinesThatMatter) {
  PrivilegeFacts facts;
  ReadStatusFacts("Name:\tx\nTracerPid:\t412\nCapBnd:\t000001fffeffff3f\nNoNewPrivs:\t1\nSeccomp:\t0\n", &facts);
  EXPECT_TRUE(facts.noNewPrivs);
  EXPECT_EQ(facts.tracerPid, 412);
  // The value is hexadecimal without a prefix. Its low byte, 3f, leaves bits 6 and 7 clear, which
  // are CAP_SETGID and CAP_SETUID.
  EXPECT_EQ(facts.boundingSet, 0x1fffeffff3fu);
  // A line that only begins with a field's name, or a value that is no
  // number, leaves the fact as it was.
  PrivilegeFacts unchanged;
  // Three ways to yield no value: the name is followed by X instead of a colon, "soon" has no
  // digits, and the last value is empty once its tab is skipped.
  ReadStatusFacts("NoNewPrivsX:\t1\nTracerPid:\tsoon\nCapBnd:\t\n", &unchanged);
  EXPECT_FALSE(unchanged.noNewPrivs);
  EXPECT_EQ(unchanged.tracerPid, 0);
  EXPECT_EQ(unchanged.boundingSet, ~std::uint64_t{0});
}

// The whole text is compared, so a row also fails when a cause it does not expect appears or the
// order changes.
TEST(NoRootCauseTest, NamesEachCauseSeen) {
  const std::string exe = "/usr/bin/tov_privileged_cmd";
  const std::string noNewPrivs =
      "no_new_privs is set (NoNewPrivs: 1 in /proc/self/status): the kernel does not honour the "
      "set-user-id bit";
  const std::uint64_t all = ~std::uint64_t{0}, setuidBit = std::uint64_t{1} << CAP_SETUID,
                      setgidBit = std::uint64_t{1} << CAP_SETGID;
  // Each row changes a copy that is set-user-id root, of mode 4750, and
  // shows nothing wrong.
  const struct {
    const char* name;
    std::function<void(PrivilegeFacts&)> change;
    std::string want;
  } cases[] = {
      {"no_new_privs", [](PrivilegeFacts& f) { f.noNewPrivs = true; }, noNewPrivs},
      {"traced", [](PrivilegeFacts& f) { f.tracerPid = 77; },
       "the tool is traced by process 77 (TracerPid in /proc/self/status): the kernel does not honour the "
       "set-user-id bit"},
      {"no set-user-id bit", [](PrivilegeFacts& f) { f.mode = S_IFREG | 0755; },
       exe + " is not set-user-id root (owner 0, mode 0755)"},
      {"not root's", [](PrivilegeFacts& f) { f.owner = 1000, f.mode = S_IFREG | 04755; },
       exe + " is not set-user-id root (owner 1000, mode 4755)"},
      {"nosuid", [](PrivilegeFacts& f) { f.nosuidMount = true; }, exe + " is on a file system mounted nosuid"},
      {"bounding set", [&](PrivilegeFacts& f) { f.boundingSet = all & ~setgidBit; },
       "CAP_SETGID is not in the capability bounding set (CapBnd in /proc/self/status)"},
      {"bounding set, both", [&](PrivilegeFacts& f) { f.boundingSet = all & ~setgidBit & ~setuidBit; },
       "CAP_SETUID and CAP_SETGID are not in the capability bounding set (CapBnd in /proc/self/status)"},
      {"several",
       [](PrivilegeFacts& f) {
         // Three causes at once pin down the separator and the order: the process's own state
         // first, then the file's owner and mode, then its mount.
         f.noNewPrivs = true;
         f.mode = S_IFREG | 0750;
         f.nosuidMount = true;
       },
       noNewPrivs + "; " + exe + " is not set-user-id root (owner 0, mode 0750); " + exe +
           " is on a file system mounted nosuid"},
      {"unexaminable", [](PrivilegeFacts& f) { f.executableError = ENOENT; },
       exe + " could not be examined: no such file or directory"},
      {"hostile path",
       [](PrivilegeFacts& f) {
         // The newline and the escape character come out as \x0a and \x1b, so a path cannot break
         // the line or drive the terminal; the printable "[2J" stays as it is.
         f.executable = "/tmp/x\n\x1b[2Jy";
         f.mode = S_IFREG | 0755;
       },
       "/tmp/x\\x0a\\x1b[2Jy is not set-user-id root (owner 0, mode 0755)"},
      {"none", [](PrivilegeFacts&) {},
       "none of the causes the tool can see: no_new_privs is not set, the tool is not traced, " + exe +
           " is set-user-id root and not on a nosuid mount, and the capability bounding set holds "
           "CAP_SETUID and CAP_SETGID"},
  };
  for (const auto& c : cases) {
    PrivilegeFacts facts;
    facts.executable = exe;
    facts.mode = S_IFREG | 04750;
    // Runs after the defaults are set, so that a row can replace the path or the mode as well as
    // add a fact.
    c.change(facts);
    EXPECT_EQ(DescribeNoRootCause(facts), c.want) << c.name;
  }
}

// This process, as the tests run it: its own status and executable.
TEST(NoRootCauseTest, ReadsThisProcess) {
  // Reads the live system, so it passes only for a binary named loginuid_test that runs without
  // no_new_privs.
  const PrivilegeFacts facts = ReadPrivilegeFacts();
  EXPECT_EQ(facts.executableError, 0);
  EXPECT_TRUE(facts.executable.ends_with("/loginuid_test")) << facts.executable;
  // The mode is kept with its file type bits; only the printed form is cut to the permission bits.
  EXPECT_TRUE(S_ISREG(facts.mode));
  EXPECT_FALSE(facts.noNewPrivs);
}

}  // namespace
}  // namespace loginuid
