// Running a child to its end: the exit code it gives, the tool's own exit
// status from it, and a wait that a stop or an ignored SIGCHLD does not end.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "base/exit_status.h"
#include "tovexec/sudo_command.h"
#include "tovexec/testing/child_harness.h"

namespace tovexec {
namespace {

TEST(RunnerTest, ExitCodes) {
  const struct {
    const char* script;
    int code;
    std::optional<int> exitCode, termSignal;
  } cases[] = {
      {"exit 0", 0, 0, std::nullopt},
      {"exit 1", 1, 1, std::nullopt},
      {"exit 3", 3, 3, std::nullopt},
      {"exit 255", 255, 255, std::nullopt},
      {"kill -TERM $$", -1, std::nullopt, SIGTERM},
      {"kill -KILL $$", -1, std::nullopt, SIGKILL},
  };
  for (const auto& c : cases) {
    ChildCommand cmd = Shell(c.script);
    EXPECT_EQ(RunForExitCode(cmd), c.code) << c.script;
    EXPECT_EQ(cmd.exitCode, c.exitCode) << c.script;
    EXPECT_EQ(cmd.termSignal, c.termSignal) << c.script;
  }
}

// The tool ends with a child's exit code as base::ExitWithChildStatus gives it.
TEST(RunForExitCodeTest, TheToolEndsWithTheLowEightBits) {
  const struct {
    std::function<ChildCommand()> make;
    int status;
  } cases[] = {
      {[] { return Shell("exit 0"); }, 0},
      {[] { return Shell("exit 3"); }, 3},
      {[] { return Shell("exit 255"); }, 255},
      {[] { return Shell("kill -KILL $$"); }, 255},
      {[] { return CommandContext(Background(), SEARCH_PATH, "tovexec-no-such-program", {}); }, 255},
  };
  for (const auto& c : cases) {
    Forked r = RunForked([&c] {
      ChildCommand cmd = c.make();
      base::ExitWithChildStatus(RunForExitCode(cmd));
    });
    ASSERT_TRUE(WIFEXITED(r.status));
    EXPECT_EQ(WEXITSTATUS(r.status), c.status);
    EXPECT_EQ(r.out + r.err, "");
  }
}

TEST(RunnerTest, IgnoredChildSignalInTheToolStillGivesTheExitCode) {
  // main() resets SIGCHLD at start; without that, the kernel would reap the
  // child at once and the wait would fail.
  Forked r = RunForked([] {
    signal(SIGCHLD, SIG_IGN);
    signal(SIGCHLD, SIG_DFL);
    ChildCommand cmd = Shell("exit 4");
    _exit(RunForExitCode(cmd) == 4 ? 0 : 1);
  });
  EXPECT_EQ(r.status, 0);
}

bool IsStopped(pid_t pid) {
  std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  size_t end = stat.rfind(") ");
  return end != std::string::npos && stat.compare(end + 2, 1, "T") == 0;
}

TEST(RunnerTest, StoppedChildDoesNotEndTheWait) {
  const struct {
    int signal;
    int code;
    std::string rest;
  } cases[] = {
      {SIGCONT, 7, "resumed\n"},
      {SIGKILL, -1, ""},
  };
  for (const auto& c : cases) {
    Pipe out;
    ChildCommand cmd = Shell("echo $$; kill -STOP $$; echo resumed; exit 7");
    cmd.stdoutFd = out.w;
    // Once the child has stopped itself, wake or kill it from beside the wait.
    pid_t waiter = gettid();
    std::thread helper([&] {
      std::string pid;
      char ch;
      while (read(out.r, &ch, 1) == 1 && ch != '\n') pid += ch;
      pid_t child = static_cast<pid_t>(std::stoi(pid));
      while (!IsStopped(child)) std::this_thread::yield();
      // The stop wakes the waiting thread; let it act on the stop and block
      // again (in the wait, or past it if the stop ended the wait) before
      // the child moves on.
      while (ReadFile("/proc/self/task/" + std::to_string(waiter) + "/syscall").starts_with("running")) {
        std::this_thread::yield();
      }
      kill(child, c.signal);
    });
    int code = RunForExitCode(cmd);
    helper.join();
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(out.Drain(), c.rest);
  }
}

}  // namespace
}  // namespace tovexec
