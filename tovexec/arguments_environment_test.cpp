// What a child is handed: its argument vector, under sudo or not, and its
// environment, folded and, in a set-user-id start, cut to an allowlist.
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tovexec/environment.h"
#include "tovexec/sudo_command.h"
#include "tovexec/testing/child_harness.h"

namespace tovexec {
namespace {

// Table tests call the functions that build the vectors and compare whole results, so the order of
// entries counts as much as their content. The two RunnerTest cases instead start a real child and
// compare what it prints. The allowlist cases pass their lists in directly, so they need no
// set-user-id start. One test swaps the process-wide environ while its child runs and then puts it
// back.
TEST(SudoCommandTest, ArgumentVectors) {
  const struct {
    const char* name;
    std::vector<std::string> arg;
    std::vector<std::string> want;
  } cases[] = {
      {"/usr/sbin/nvme", {"list"}, {"sudo", "/usr/sbin/nvme", "list"}},
      {"/usr/sbin/nvme", {}, {"sudo", "/usr/sbin/nvme"}},
      {"stat", {"-c", "%s", "/a b"}, {"sudo", "stat", "-c", "%s", "/a b"}},
  };
  for (const auto& c : cases) {
    auto [program, args] = formatSudoCommand(c.name, c.arg);
    EXPECT_EQ(program, "sudo");
    // The program name comes back apart from its arguments here, so the leading "sudo" of the
    // wanted vector is skipped; cmd.args below holds it as its first element.
    EXPECT_EQ(args, std::vector<std::string>(c.want.begin() + 1, c.want.end()));
    ChildCommand cmd = SudoCommandContext(Background(), SEARCH_PATH, c.name, c.arg);
    EXPECT_EQ(cmd.args, c.want);
    EXPECT_EQ(cmd.ctx, &Background());
    EXPECT_EQ(cmd.dir, "");
    // This machine may or may not have sudo; the lookup decides the path.
    EXPECT_EQ(cmd.lookupFailed, cmd.path == "sudo") << cmd.path;
  }
}

TEST(RunnerTest, ArgumentsArriveUnchanged) {
  // Each of these would change if a shell parsed it again: split at the space, stripped of quotes,
  // globbed, dropped when empty, or expanded.
  const std::vector<std::string> args = {"a b", "\"q\" 'q'", "*", "back\\slash", "", "$HOME;`x`"};
  // The brackets make the empty argument visible, as "[]".
  ChildCommand cmd = Shell("for a; do printf '[%s]\\n' \"$a\"; done", args);
  std::string out;
  EXPECT_EQ(RunCaptured(cmd, &out), 0);
  std::string want;
  for (const std::string& a : args) want += "[" + a + "]\n";
  EXPECT_EQ(out, want);
}

TEST(FoldEnvironmentTest, Table) {
  // With A=1, B=2, A=3, A=4, B= the first A takes index 0 and B index 1; later values overwrite
  // those places, giving A=4, B=. An entry without '=' is never folded, so NOEQ stays twice, while
  // "=x" and "=y" share the empty name and fold to "=y".
  const struct {
    std::vector<const char*> env;
    std::vector<std::string> want;
  } cases[] = {
      {{}, {}},
      {{"A=1", "B=2"}, {"A=1", "B=2"}},
      {{"A=1", "B=2", "A=3"}, {"A=3", "B=2"}},
      {{"A=1", "B=2", "A=3", "A=4", "B="}, {"A=4", "B="}},
      {{"A=1", "a=2", "AA=3", "A =4"}, {"A=1", "a=2", "AA=3", "A =4"}},
      {{"X=a=b", "X=c=d"}, {"X=c=d"}},
      {{"NOEQ", "A=1", "NOEQ"}, {"NOEQ", "A=1", "NOEQ"}},
      {{"=x", "=y"}, {"=y"}},
  };
  for (const auto& c : cases) {
    std::vector<const char*> env = c.env;
    // FoldEnvironment walks to a null pointer, so without this it would read past the end of the
    // vector.
    env.push_back(nullptr);
    EXPECT_EQ(FoldEnvironment(env.data()), c.want);
  }
  EXPECT_EQ(FoldEnvironment(nullptr), std::vector<std::string>{});
}

TEST(RunnerTest, ChildGetsTheFoldedEnvironment) {
  static char a1[] = "A=1", b[] = "B=2", a2[] = "A=3";
  char* env[] = {a1, b, a2, nullptr};
  char** saved = environ;
  // The child's environment is built from environ when it starts. Neither A nor B is on the
  // allowlist, so the expected output holds only outside a set-user-id start.
  environ = env;
  ChildCommand cmd;
  cmd.path = "/usr/bin/env";
  cmd.args = {"env"};
  cmd.ctx = &Background();
  std::string out;
  int code = RunCaptured(cmd, &out);
  // Restored before the checks, because env is a local array and environ must not outlive it.
  environ = saved;
  EXPECT_EQ(code, 0);
  EXPECT_EQ(out, "A=3\nB=2\n");
}

TEST(AllowlistEnvironmentTest, KeepsOnlySafeLocaleAndTerminalValues) {
  const std::vector<std::string> fixed = {"PATH=/trusted:/bin", "HOME=/root", "USER=root",
                                          "LOGNAME=root", "SHELL=/bin/sh"};
  // Entries are judged one at a time, so a row may repeat a name. TERMX and XLC_ALL show that TERM
  // must match exactly and LC_ only as a prefix. "TZ=:/tmp/x" fails because the colon is stripped
  // before the path is checked, and the 5000-character zone because it reaches PATH_MAX.
  const struct {
    std::vector<std::string> env;
    std::vector<std::string> kept;
  } cases[] = {
      {{}, {}},
      {{"TERM=xterm-256color", "LANG=C.UTF-8", "LANGUAGE=de_DE:en", "LC_ALL=de_DE.UTF-8", "LC_TIME=C",
        "TZ=Europe/Berlin"},
       {"TERM=xterm-256color", "LANG=C.UTF-8", "LANGUAGE=de_DE:en", "LC_ALL=de_DE.UTF-8", "LC_TIME=C",
        "TZ=Europe/Berlin"}},
      // Code or files of the caller's choosing for a root child.
      {{"PYTHONPATH=/tmp", "PYTHONHOME=/tmp", "PYTHONUSERBASE=/tmp", "PYTHONWARNINGS=x", "BROWSER=x",
        "HOME=/tmp", "BASH_ENV=/tmp/x", "ENV=/tmp/x", "IFS=x", "PERL5OPT=-Mx", "SUDO_USER=root",
        "SUDO_UID=0", "LD_PRELOAD=/tmp/x.so", "LD_TRACE_LOADED_OBJECTS=1", "PATH=/tmp", "USER=x",
        "SHELL=/tmp/sh", "NOEQUALS", "TERMX=1", "XLC_ALL=1"},
       {}},
      // Values that name files or carry format directives.
      {{"LANG=../../tmp/x", "LC_ALL=/tmp/x", "TERM=../x", "TERM=%n", "LANGUAGE=a/b"}, {}},
      {{"TZ=/etc/shadow", "TZ=../../../tmp/x", "TZ=Europe/../../x", "TZ=:/tmp/x", "TZ=a b",
        "TZ=a\x01"},
       {}},
      {{"TZ=:Europe/Berlin"}, {"TZ=:Europe/Berlin"}},
      {{"TZ=/usr/share/zoneinfo/UTC"}, {"TZ=/usr/share/zoneinfo/UTC"}},
      {{"TZ=UTC0"}, {"TZ=UTC0"}},
      {{"TZ=" + std::string(5000, 'a')}, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> want = c.kept;
    // The fixed entries follow the kept ones, and their PATH comes from the second argument, never
    // from the caller's entry.
    want.insert(want.end(), fixed.begin(), fixed.end());
    EXPECT_EQ(AllowlistEnvironment(c.env, "/trusted:/bin"), want) << ::testing::PrintToString(c.env);
  }
}

// An empty PATH would make a shell look in its working directory first.
TEST(AllowlistEnvironmentTest, NoSearchPathGivesNoPath) {
  EXPECT_EQ(AllowlistEnvironment({"PATH=/tmp", "TERM=xterm"}, ""),
            (std::vector<std::string>{"TERM=xterm", "HOME=/root", "USER=root", "LOGNAME=root",
                                      "SHELL=/bin/sh"}));
}

}  // namespace
}  // namespace tovexec
