// What a child starts with besides its arguments and environment: its
// descriptors, resource limits, signal state, umask and core-file limit.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tovexec/child_state.h"
#include "tovexec/signal_relay.h"
#include "tovexec/sudo_command.h"
#include "tovexec/testing/child_harness.h"

namespace tovexec {
namespace {

TEST(RunnerTest, StandardInputIsTheNullDevice) {
  Pipe in;
  ASSERT_EQ(write(in.w, "data\n", 5), 5);
  int savedIn = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 10);
  ASSERT_GE(savedIn, 0);
  ASSERT_EQ(dup2(in.r, STDIN_FILENO), STDIN_FILENO);
  ChildCommand cmd = Shell("cat; readlink /proc/self/fd/0");
  std::string out;
  int code = RunCaptured(cmd, &out);
  dup2(savedIn, STDIN_FILENO);
  close(savedIn);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(out, "/dev/null\n");
}

// A descriptor the tool opened itself, and one left open without
// close-on-exec as if by the tool's parent: the child gets neither.
TEST(RunnerTest, ChildSeesOnlyTheStandardDescriptors) {
  int ownFile = open("/dev/null", O_RDONLY | O_CLOEXEC);
  int inherited = open("/dev/null", O_RDONLY);
  ASSERT_GE(ownFile, 0);
  ASSERT_GE(inherited, 0);
  ChildCommand cmd = Shell("for f in /proc/$$/fd/*; do [ -e \"$f\" ] && echo \"${f##*/}\"; done; true");
  std::string out;
  EXPECT_EQ(RunCaptured(cmd, &out), 0);
  close(ownFile);
  close(inherited);
  std::set<std::string> got;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) got.insert(line);
  EXPECT_EQ(got, (std::set<std::string>{"0", "1", "2"}));
}

TEST(RunnerTest, ToolDescriptorsReachTheChildEvenWhenMarkedCloseOnExec) {
  Forked r = RunForked([] {
    ChildCommand cmd = Shell("echo out; echo err >&2");
    if (RunForExitCode(cmd) != 0) _exit(1);
    ChildCommand swapped = Shell("echo out2; echo err2 >&2");
    swapped.stdoutFd = STDERR_FILENO;
    swapped.stderrFd = STDOUT_FILENO;
    if (RunForExitCode(swapped) != 0) _exit(2);
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "out\nerr2\n");
  EXPECT_EQ(r.err, "err\nout2\n");
}

TEST(RaisedLimitTest, RaisesToTheFloorAndNeverLowers) {
  const rlim_t inf = RLIM_INFINITY;
  const struct {
    rlimit current;
    rlim_t floor;
    rlimit want;
  } cases[] = {
      {{4096, 4096}, inf, {inf, inf}},
      {{4096, inf}, inf, {inf, inf}},
      {{16, 4096}, 1024, {1024, 4096}},
      {{16, 512}, 1024, {1024, 1024}},
      {{20000, 20000}, 1024, {20000, 20000}},
      {{0, 0}, 0, {0, 0}},
  };
  for (const auto& c : cases) {
    rlimit got = RaisedLimit(c.current, c.floor);
    EXPECT_EQ(got.rlim_cur, c.want.rlim_cur) << c.current.rlim_cur << "/" << c.current.rlim_max;
    EXPECT_EQ(got.rlim_max, c.want.rlim_max) << c.current.rlim_cur << "/" << c.current.rlim_max;
  }
}

// The lines of /proc/<child>/status that tell its signal state, and its umask.
TEST(RunnerTest, ChildStartsWithCleanSignalStateUmaskAndNoCoreFiles) {
  Forked r = RunForked([] {
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGUSR1);
    sigprocmask(SIG_BLOCK, &blocked, nullptr);
    signal(SIGINT, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
    signal(SIGHUP, [](int) {});
    KeepCallerIgnoredSignals();
    umask(0);
    rlimit core{RLIM_INFINITY, RLIM_INFINITY};
    setrlimit(RLIMIT_CORE, &core);
    // The shell reads its own status with builtins: while it starts a
    // command it blocks every signal for a moment.
    ChildCommand cmd = Shell(
        "umask; ulimit -c; while IFS= read -r line; do case $line in SigBlk:* | SigIgn:*) echo \"$line\";;"
        "esac; done </proc/$$/status");
    if (RunForExitCode(cmd) != 0) _exit(1);
  });
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string prefix = "0022\n0\nSigBlk:\t0000000000000000\nSigIgn:\t";
  ASSERT_TRUE(r.out.starts_with(prefix)) << r.out;
  // What the caller ignored stays ignored, a handler is not inherited.
  // Signals 32 and 33 are the C library's own: its posix_spawn leaves them
  // ignored in every child, whatever the parent did.
  const unsigned long long ignored = 1ULL << (SIGINT - 1) | 1ULL << (SIGPIPE - 1);
  EXPECT_EQ(std::stoull(r.out.substr(prefix.size()), nullptr, 16) & ~0x180000000ULL, ignored) << r.out;
}

// The tool's own call after its privilege step: the state is prepared for
// the tool itself, and nothing is written; a failure would be the caller's
// to write (the black-box tests see its message).
TEST(PrepareProcessStateTest, PreparesTheToolItselfAndWritesNothing) {
  Forked r = RunForked([] {
    umask(0);
    rlimit core{RLIM_INFINITY, RLIM_INFINITY};
    setrlimit(RLIMIT_CORE, &core);
    std::string err = "untouched";
    const bool prepared = PrepareProcessState(&err) && PrepareProcessState(&err);
    const mode_t mask = umask(0);
    getrlimit(RLIMIT_CORE, &core);
    std::ostringstream report;
    report << prepared << " " << err << " " << std::oct << mask << " " << std::dec << core.rlim_cur;
    std::string line = report.str();
    if (write(STDOUT_FILENO, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(1);
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "1 untouched 22 0");
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace tovexec
