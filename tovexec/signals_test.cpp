// The stop signals the tool passes on to a running child, and those the
// caller ignored, which it does not.
#include <signal.h>
#include <unistd.h>

#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tovexec/signal_relay.h"
#include "tovexec/sudo_command.h"
#include "tovexec/testing/child_harness.h"

namespace tovexec {
namespace {

// Runs `script`, which writes on its standard error once it is ready for a
// signal, sends the tool `sig` then, and starts one child more: writes both
// exit codes on standard error.
void SignalWhileRunning(const std::string& script, int sig) {
  Pipe ready;
  ChildCommand cmd = Shell(script);
  cmd.stderrFd = ready.w;
  std::thread sender([&ready, sig] {
    // Only the waiting thread takes the signal, as in the one-threaded tool.
    sigprocmask(SIG_BLOCK, &RelayedSignals(), nullptr);
    char ch;
    if (read(ready.r, &ch, 1) == 1) kill(getpid(), sig);
  });
  int code = RunForExitCode(cmd);
  sender.join();
  ChildCommand next = Shell("echo next ran");
  int nextCode = RunForExitCode(next);
  std::string report = std::to_string(code) + " " + std::to_string(nextCode) + "\n";
  if (write(STDERR_FILENO, report.data(), report.size()) < 0) _exit(121);
}

TEST(RunnerTest, StopSignalsReachTheChildAndStopFurtherStarts) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2}) {
    Forked r = RunForked([sig] {
      SignalWhileRunning("trap 'echo got; exit 7' " + std::to_string(sig) +
                             "; echo ready >&2; while :; do sleep 0.02; done",
                         sig);
    });
    EXPECT_EQ(r.status, 0) << sig;
    EXPECT_EQ(r.out, "got\n") << sig;
    EXPECT_EQ(r.err, "7 -1\n") << sig;
  }
}

// As under nohup: a stop signal the caller ignored neither ends the child
// nor stops the next start.
TEST(RunnerTest, StopSignalsTheCallerIgnoredAreNotRelayed) {
  for (int sig : {SIGTERM, SIGHUP}) {
    Forked r = RunForked([sig] {
      signal(sig, SIG_IGN);
      KeepCallerIgnoredSignals();
      SignalWhileRunning("echo ready >&2; sleep 0.2; echo done", sig);
    });
    EXPECT_EQ(r.status, 0) << sig;
    EXPECT_EQ(r.out, "done\nnext ran\n") << sig;
    EXPECT_EQ(r.err, "0 0\n") << sig;
  }
}

}  // namespace
}  // namespace tovexec
