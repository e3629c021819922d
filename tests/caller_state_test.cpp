// What a caller sets up before starting a set-user-id root copy as `nobody`
// (environment, umask, signal state, groups, resource limits, the debug
// file, signals it sends) against what reaches the programs the tool starts
// as root, recorded by the stand-ins.
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "tests/support/caller.h"

namespace {

using ::testing::HasSubstr;
using tovtest::Argv;
using tovtest::RunResult;

// The state file of the stand-in's call `n`, by field name.
std::map<std::string, std::string> ReadState(const std::string& records, int n) {
  std::map<std::string, std::string> fields;
  std::istringstream in(tovtest::ReadFile(records + "/state." + std::to_string(n)));
  for (std::string line; std::getline(in, line);) {
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(" \t"));
    fields[line.substr(0, colon)] = value;
  }
  return fields;
}

// The soft limit of a resource as /proc/PID/limits shows it, by the row's
// title ("Max file size"); RLIM_INFINITY for "unlimited".
rlim_t SoftLimit(const std::string& limitsText, const std::string& title) {
  std::istringstream in(limitsText);
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with(title + " ")) continue;
    std::istringstream fields(line.substr(title.size()));
    std::string soft;
    fields >> soft;
    return soft == "unlimited" ? RLIM_INFINITY : std::stoull(soft);
  }
  return 0;
}

// Signals 32 and 33 belong to the C library; its posix_spawn leaves them
// ignored in every child.
unsigned long long IgnoredOutsideTheLibrary(const std::string& hex) {
  return std::stoull(hex, nullptr, 16) & ~0x180000000ULL;
}

bool HasCapability(int cap) {
  std::istringstream in(tovtest::ReadFile("/proc/self/status"));
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("CapBnd:")) return (std::stoull(line.substr(7), nullptr, 16) >> cap & 1) != 0;
  }
  return false;
}

// A set-user-id root copy of the stub tool.
class CallerState : public tovtest::CallerOfCopyTest {
 protected:
  CallerState() : CallerOfCopyTest(STUB_TOOL, "tov-caller", 04755) {}
};

const std::vector<std::string> kHostileEnvironment = {
    "PYTHONPATH=/tmp/x", "PYTHONHOME=/tmp/x", "PYTHONUSERBASE=/tmp/x", "PYTHONWARNINGS=ignore::x.Y",
    "BROWSER=/tmp/x",    "HOME=/tmp",         "BASH_ENV=/tmp/x",       "SUDO_USER=root",
    "SUDO_UID=0",        "IFS=/",             "ENV=/tmp/x",            "PERL5OPT=-Mx",
    "LD_PRELOAD=/tmp/x.so", "PATH=/tmp", "SHELL=/tmp/sh",
    "USER=nobody",       "LOGNAME=nobody",    "LC_ALL=../../tmp/x",    "TZ=/etc/shadow",
    "TERM=xterm",        "LANG=C.UTF-8",      "LC_TIME=C",             "TZ=UTC",
};

TEST_F(CallerState, RootChildrenGetOnlyTheAllowlistedEnvironment) {
  // Added to the test's own environment; TZ, given twice, is folded to its
  // later value before the allowlist looks at it.
  std::vector<std::string> callerEnv = kHostileEnvironment;
#if !defined(__SANITIZE_ADDRESS__)
  // The instrumented tool is linked dynamically: the loader would end it
  // (status 5) before it runs.
  callerEnv.push_back("LD_TRACE_LOADED_OBJECTS=1");
#endif
  RunResult r = RunAsNobody({"vsish"}, {.env = callerEnv});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string trustedPath = std::filesystem::path(STUB_TOOL).parent_path().string();
  trustedPath = trustedPath + "/decoy:" + trustedPath + "/bin";
  const std::string env = RecordFile("env");
  for (const std::string kept : {"TERM=xterm", "LANG=C.UTF-8", "LC_TIME=C", "TZ=UTC", "HOME=/root",
                                  "USER=root", "LOGNAME=root", "SHELL=/bin/sh"}) {
    EXPECT_THAT(env, HasSubstr(kept + "\n"));
  }
  EXPECT_THAT(env, HasSubstr("PATH=" + trustedPath + "\n"));
  for (const std::string dropped :
       {"PYTHON", "BROWSER", "BASH_ENV", "SUDO_", "IFS", "\nENV=", "PERL5OPT", "LD_", "LC_ALL", "/tmp/x",
        "=/tmp\n", "nobody", "/etc/shadow", "TOV_TEST"}) {
    EXPECT_THAT(env, ::testing::Not(HasSubstr(dropped)));
  }
}

TEST_F(CallerState, StartedByRootTheEnvironmentPassesOnUnchanged) {
  RunResult r = tovtest::RunTool(STUB_TOOL, {"vsish"}, {.env = {"TOV_TEST_RECORD_DIR=" + records_,
                                                                "PYTHONPATH=/tmp/x", "BASH_ENV=/tmp/x",
                                                                "HOME=/tmp", "PERL5OPT=-Mx"}});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string env = RecordFile("env");
  for (const char* kept : {"PYTHONPATH=/tmp/x\n", "BASH_ENV=/tmp/x\n", "HOME=/tmp\n", "PERL5OPT=-Mx\n"}) {
    EXPECT_THAT(env, HasSubstr(kept));
  }
}

unsigned long long SignalBits(std::initializer_list<int> signals) {
  unsigned long long bits = 0;
  for (int sig : signals) bits |= 1ULL << (sig - 1);
  return bits;
}

TEST_F(CallerState, RootChildrenStartWithCleanProcessState) {
  // The caller's state, as set up here: umask 0, TERM and USR1 blocked,
  // HUP, INT, PIPE and CHLD ignored, a supplementary group, core files
  // unlimited. An ignored SIGCHLD used to make the tool's wait fail (status
  // 255 for a child that exited 3); the other ignored signals stay ignored,
  // as under nohup or sudo.
  Settings({"TOV_TEST_STATUS=3"});
  RunResult r = RunAsNobody({"vsish"}, {.umask = 0,
                               .limits = {{RLIMIT_CORE, {RLIM_INFINITY, RLIM_INFINITY}}},
                               .blocked = {SIGTERM, SIGUSR1},
                               .ignored = {SIGHUP, SIGINT, SIGPIPE, SIGCHLD},
                               .groups = {4242}});
  EXPECT_EQ(r.status, 3) << r.err;
  std::map<std::string, std::string> state = ReadState(records_, 0);
  EXPECT_EQ(state["Umask"], "0022");
  EXPECT_EQ(state["SigBlk"], "0000000000000000");
  EXPECT_EQ(IgnoredOutsideTheLibrary(state["SigIgn"]), SignalBits({SIGHUP, SIGINT, SIGPIPE})) << state["SigIgn"];
  EXPECT_EQ(state["Groups"], "");
  EXPECT_EQ(state["Uid"], "0\t0\t0\t0");
  EXPECT_EQ(state["Gid"], "0\t0\t0\t0");
  EXPECT_EQ(SoftLimit(RecordFile("limits"), "Max core file size"), 0u);

  // A stricter umask stays: only 022 is added.
  r = RunAsNobody({"vsish"}, {.umask = 077});
  EXPECT_EQ(ReadState(records_, 1)["Umask"], "0077");
}

// The floor a set-user-id start raises a lowered limit to: the lower of
// process 1's soft limit and the kernel's value for the first process.
rlim_t Floor(int resource, rlim_t kernelStart) {
  rlimit init{};
  if (prlimit(1, static_cast<__rlimit_resource>(resource), nullptr, &init) != 0) return 0;
  return std::min(init.rlim_cur, kernelStart);
}

TEST_F(CallerState, LoweredLimitsAreRestored) {
  const struct {
    int resource;
    const char* title;
    rlim_t lowered;
    rlim_t kernelStart;
  } cases[] = {
      {RLIMIT_FSIZE, "Max file size", 4096, RLIM_INFINITY},
      {RLIMIT_NOFILE, "Max open files", 32, 1024},
      {RLIMIT_NPROC, "Max processes", 64, RLIM_INFINITY},
      {RLIMIT_CPU, "Max cpu time", 100, RLIM_INFINITY},
      {RLIMIT_STACK, "Max stack size", 1 << 20, 8 << 20},
      {RLIMIT_AS, "Max address space", 1ULL << 30, RLIM_INFINITY},
      {RLIMIT_DATA, "Max data size", 1ULL << 29, RLIM_INFINITY},
      {RLIMIT_SIGPENDING, "Max pending signals", 16, RLIM_INFINITY},
      {RLIMIT_MSGQUEUE, "Max msgqueue size", 1024, 819200},
      {RLIMIT_RTTIME, "Max realtime timeout", 1000, RLIM_INFINITY},
      {RLIMIT_MEMLOCK, "Max locked memory", 4096, 8 << 20},
  };
  int n = 0;
  for (const auto& c : cases) {
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer's shadow memory needs an unlimited address space and
    // data size: the instrumented tool could not start at all.
    if (c.resource == RLIMIT_AS || c.resource == RLIMIT_DATA) continue;
#endif
    rlimit own{};
    getrlimit(static_cast<__rlimit_resource>(c.resource), &own);
    // Only the soft limit is lowered: the tool may raise it back without
    // any capability.
    RunResult r = RunAsNobody({"vsish"}, {.limits = {{c.resource, {c.lowered, own.rlim_max}}}});
    ASSERT_EQ(r.status, 0) << c.title << ": " << r.err;
    EXPECT_EQ(SoftLimit(RecordFile("limits", n), c.title), std::max(c.lowered, Floor(c.resource, c.kernelStart)))
        << c.title;
    ++n;
  }
}

TEST_F(CallerState, LimitThatCannotBeRestoredStartsNothing) {
  // With the hard limit lowered too, only CAP_SYS_RESOURCE can restore it.
  RunResult r = RunAsNobody({"vsish"}, {.limits = {{RLIMIT_FSIZE, {4096, 4096}}}});
  if (HasCapability(CAP_SYS_RESOURCE)) {
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(SoftLimit(RecordFile("limits"), "Max file size"), RLIM_INFINITY);
  } else {
    EXPECT_EQ(r.status, 255);
    EXPECT_THAT(r.err, HasSubstr("Failed to restore resource limit RLIMIT_FSIZE: operation not permitted\n"));
    EXPECT_TRUE(Calls().empty());
  }
}

TEST_F(CallerState, CallersDescriptorsReachNoChild) {
  // A descriptor left open without close-on-exec: to sudo in a set-user-id
  // start and in one by root, and to the helper's interpreter, which runs
  // as root without sudo.
  RunResult r = RunAsNobody({"vsish"}, {.inherited = {7}});
  ASSERT_EQ(r.status, 0) << r.err;
  r = RunRecorded(STUB_TOOL, {"vsish"}, {.inherited = {7}});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string work = tovtest::MakeTempDir("tov-work");
  std::filesystem::create_directories(work + "/velmora/tools");
  std::filesystem::copy_file(HELPER_SCRIPT, work + "/velmora/tools/tov_helper");
  r = RunRecorded(SIGNED_TOOL, {"tov_helper", "--workdir", work}, {.inherited = {7}});
  tovtest::RemoveTree(work);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(Calls().size(), 3u);
  EXPECT_EQ(Calls()[2][0], "python");
  for (int n : {0, 1, 2}) {
    std::set<int> fds;
    std::istringstream in(RecordFile("fds", n));
    for (int fd; in >> fd;) fds.insert(fd);
    EXPECT_TRUE(fds.contains(2) && !fds.contains(7)) << RecordFile("fds", n);
  }
}

// Started by root without CAP_SETGID in its bounding set, and without
// supplementary groups, the tool cannot clear a list that is already empty:
// the privilege step still succeeds.
TEST_F(CallerState, RootWithoutSetgidCapabilityRunsCommands) {
  if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv (util-linux) is needed";
  RunResult r = RunRecorded("/usr/bin/setpriv", {"--bounding-set", "-setgid", "--clear-groups", STUB_TOOL, "vsish"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, tovtest::FullyMatches(tovtest::setUidLine));
  EXPECT_EQ(Calls().size(), 1u);
}

// BASH_COMP_DEBUG_FILE=/dev/stderr, the caller's standard error a pipe that
// the caller made: the debug line comes once from the tool's own message and
// once through the debug file.
TEST_F(CallerState, DebugFileMayBeStandardErrorOnAPipe) {
  const std::string script = "\"$0\" __complete files stat --bogus= 2>&1 >/dev/null | cat";
  const std::string line = "[Debug] [Error] Subcommand 'stat' does not support flag 'bogus'\n";
  for (bool setUid : {true, false}) {
    tovtest::RunOptions options{.env = {"BASH_COMP_DEBUG_FILE=/dev/stderr"}, .cwd = dir_, .timeoutSeconds = 30};
    if (setUid) {
      options.uid = tovtest::nobodyUid;
      options.gid = tovtest::nogroupGid;
    }
    RunResult r = tovtest::RunTool("/bin/sh", {"-c", script, setUid ? tool_ : STUB_TOOL}, options);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, tovtest::FullyMatches(tovtest::setUidLine + tovtest::Literal(line + line) +
                                             "Completion ended with directive: ShellCompDirectiveDefault\n"))
        << "set-user-id: " << setUid;
  }
}

TEST_F(CallerState, DebugFileThatIsAFifoDoesNotHang) {
  std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  ASSERT_EQ(chmod(fifo.c_str(), 0666), 0);
  RunResult r = RunAsNobody({"__complete", "files", "stat", "--bogus="},
                    {.env = {"BASH_COMP_DEBUG_FILE=" + fifo}, .timeoutSeconds = 30});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, ":0\n");
}

TEST_F(CallerState, DebugFileCannotWriteKernelSettings) {
  // In a private UTS namespace, so that a failure changes nothing outside.
  if (access("/usr/bin/unshare", X_OK) != 0 || access("/usr/bin/setpriv", X_OK) != 0) {
    GTEST_SKIP() << "unshare and setpriv (util-linux) are needed";
  }
  const std::string script =
      "echo tov-test-host >/proc/sys/kernel/hostname || exit 3;"
      "setpriv --reuid=65534 --regid=65534 --clear-groups "
      "env BASH_COMP_DEBUG_FILE=/proc/sys/kernel/hostname \"$1\" __complete files stat --bogus= "
      ">/dev/null 2>&1;"
      "echo status $?; cat /proc/sys/kernel/hostname";
  RunResult r = tovtest::RunTool("/usr/bin/unshare", {"--uts", "/bin/sh", "-c", script, "sh", tool_},
                                 {.cwd = dir_, .timeoutSeconds = 30});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "status 0\ntov-test-host\n");
}

// Starts the tool as nobody in the background; Join gives its result.
class Background {
 public:
  explicit Background(const std::function<RunResult()>& run) : thread_([this, run] { result_ = run(); }) {}
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;
  ~Background() {
    if (thread_.joinable()) thread_.join();  // a failed assertion left early
  }
  RunResult Join() {
    thread_.join();
    return result_;
  }

 private:
  RunResult result_;
  std::thread thread_;
};

bool WaitForFile(const std::string& path) {
  for (int i = 0; i < 400; ++i) {
    if (std::filesystem::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

// Sends `sig` to `pid` as nobody; gives kill's errno, or 0.
int KillAsNobody(pid_t pid, int sig) {
  pid_t child = fork();
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(tovtest::nogroupGid) != 0 || setuid(tovtest::nobodyUid) != 0) _exit(120);
    _exit(kill(pid, sig) == 0 ? 0 : errno);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(CallerState, CallerStopsTheChildThroughTheTool) {
  const struct {
    Argv args;
    std::string statuses;
    int status;  // the tool's
    size_t calls;
  } cases[] = {
      // The child ends on the signal by exiting 0: that is the tool's status.
      {{"vsish"}, "WAIT", 0, 1},
      // The sequence starts no further step after the signal.
      {{"prestage", "disable_hugepages"}, "WAIT 0", 255, 1},
  };
  for (const auto& c : cases) {
    ForgetCalls();
    Settings({"TOV_TEST_STATUS=" + c.statuses});
    Background tool([&] { return RunAsNobody(c.args, {.timeoutSeconds = 30}); });
    ASSERT_TRUE(WaitForFile(records_ + "/waiting.0"));
    pid_t toolPid = static_cast<pid_t>(std::stoi(RecordFile("ppid")));
    EXPECT_EQ(KillAsNobody(toolPid, SIGTERM), 0) << "the caller may signal the tool";
    RunResult r = tool.Join();
    EXPECT_EQ(r.status, c.status) << c.args[0] << r.err;
    EXPECT_EQ(RecordFile("signal"), "TERM\n") << c.args[0];
    EXPECT_EQ(Calls().size(), c.calls) << c.args[0];
  }
}

// An interval timer survives the start. Armed by the caller, it would end
// the tool at a moment of the caller's choosing (between the privilege step
// and the child's start, or while it waits), leaving the child unwatched.
TEST_F(CallerState, ACallersTimerDoesNotEndTheTool) {
  Settings({"TOV_TEST_STATUS=WAIT"});
  Background tool([&] { return RunAsNobody({"vsish"}, {.alarmMilliseconds = 200, .timeoutSeconds = 30}); });
  ASSERT_TRUE(WaitForFile(records_ + "/waiting.0"));
  pid_t toolPid = static_cast<pid_t>(std::stoi(RecordFile("ppid")));
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_EQ(KillAsNobody(toolPid, SIGTERM), 0);
  RunResult r = tool.Join();
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(CallerState, CallerCannotSignalTheRootChildItself) {
  Settings({"TOV_TEST_STATUS=WAIT"});
  Background tool([&] { return RunAsNobody({"vsish"}, {.timeoutSeconds = 30}); });
  ASSERT_TRUE(WaitForFile(records_ + "/waiting.0"));
  // The tool's child is the process whose parent is the tool.
  pid_t toolPid = static_cast<pid_t>(std::stoi(RecordFile("ppid")));
  pid_t childPid = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat = tovtest::ReadFile(entry.path().string() + "/stat");
    size_t end = stat.rfind(") ");
    if (end == std::string::npos) continue;
    std::istringstream rest(stat.substr(end + 2));
    std::string state;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == toolPid) childPid = static_cast<pid_t>(std::stoi(name));
  }
  ASSERT_NE(childPid, 0);
  EXPECT_EQ(KillAsNobody(childPid, SIGTERM), EPERM);
  EXPECT_EQ(KillAsNobody(toolPid, SIGTERM), 0);
  EXPECT_EQ(tool.Join().status, 0);
}

// Under nohup a hangup reaches the tool and its child alike; neither may end
// the sequence.
TEST_F(CallerState, IgnoredHangupLeavesThePrestageSequenceRunning) {
  Settings({"TOV_TEST_STATUS=HOLD 0"});
  Background tool([&] {
    return RunAsNobody({"prestage", "disable_hugepages"}, {.ignored = {SIGHUP}, .timeoutSeconds = 30});
  });
  ASSERT_TRUE(WaitForFile(records_ + "/waiting.0"));
  pid_t toolPid = static_cast<pid_t>(std::stoi(RecordFile("ppid")));
  EXPECT_EQ(KillAsNobody(toolPid, SIGHUP), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  tovtest::WriteFile(records_ + "/release.0", "");
  RunResult r = tool.Join();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Calls().size(), 4u);
}

}  // namespace
