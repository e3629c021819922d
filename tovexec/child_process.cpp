#include "tovexec/child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "base/errno_text.h"
#include "tovexec/child_state.h"
#include "tovexec/environment.h"
#include "tovexec/signal_relay.h"

namespace tovexec {

namespace {

// Whatever signal mask the caller left the tool with, the child starts with
// no signal blocked. Every signal starts at its default action but those the
// caller ignored (SIGCHLD aside), which stay ignored as they would under
// sudo, and the C library's two internal signals, which its posix_spawn
// leaves ignored in every child and every program's C library sets up anew.
class SpawnAttributes {
 public:
  SpawnAttributes() { err_ = posix_spawnattr_init(&attr_); }
  ~SpawnAttributes() {
    if (err_ == 0) posix_spawnattr_destroy(&attr_);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;

  int CleanSignalState() {
    if (err_ != 0) return err_;
    // The child starts with an empty mask; every handled signal reverts to
    // its default action at the exec, and an ignored one stays ignored.
    sigset_t none;
    sigemptyset(&none);
    int err = posix_spawnattr_setsigmask(&attr_, &none);
    if (err == 0) err = posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK);
    return err;
  }
  const posix_spawnattr_t* get() const { return &attr_; }

 private:
  posix_spawnattr_t attr_;
  int err_;
};

// Creates the child with posix_spawn. glibc implements it with
// clone(CLONE_VM | CLONE_VFORK): no copy of the tool's address space, so a
// start costs little more than the exec itself, and the child's failure to
// change directory, to arrange its descriptors or to execute the program is
// handed back as posix_spawn's result, with the child already reaped.
//
// Why this is safe in a set-user-id program: the child runs on a stack of its
// own until execve, with every signal blocked and each caught signal reset to
// its default action before it is unblocked, so no handler of the tool runs
// on the shared memory; it calls no allocator and touches none of the tool's
// data beyond the prepared argument, environment and action lists. By this
// point the privilege step has made the real, effective and saved ids equal,
// so the child holds no privilege that the tool does not, and the program
// receives exactly the argument vector and the environment that were built
// here. A script without an interpreter line is refused (ENOEXEC) rather
// than handed to a shell.
int Spawn(ChildCommand& cmd, int nullFd, int outFd, int errFd, std::vector<std::string>& env,
          pid_t* pid) {
  posix_spawn_file_actions_t actions;
  int err = posix_spawn_file_actions_init(&actions);
  if (err != 0) return err;
  std::unique_ptr<posix_spawn_file_actions_t, int (*)(posix_spawn_file_actions_t*)> owner(
      &actions, posix_spawn_file_actions_destroy);
  if (cmd.dirFd >= 0) {
    err = posix_spawn_file_actions_addfchdir_np(&actions, cmd.dirFd);
  } else if (!cmd.dir.empty()) {
    err = posix_spawn_file_actions_addchdir_np(&actions, cmd.dir.c_str());
  }
  // When source and target are the same descriptor, glibc clears its
  // close-on-exec mark instead, so the child keeps it either way.
  if (err == 0) err = posix_spawn_file_actions_adddup2(&actions, nullFd, STDIN_FILENO);
  if (err == 0) err = posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
  if (err == 0) err = posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
  // No descriptor of the caller's beyond the standard three reaches a root
  // program: one it left open without close-on-exec is closed here.
  if (err == 0) err = posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  if (err != 0) return err;
  SpawnAttributes attributes;
  err = attributes.CleanSignalState();
  if (err != 0) return err;

  std::vector<char*> argv;
  argv.reserve(cmd.args.size() + 1);
  for (std::string& arg : cmd.args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  envp.reserve(env.size() + 1);
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  return posix_spawn(pid, cmd.path.c_str(), &actions, attributes.get(), argv.data(), envp.data());
}

// The child's descriptors are arranged 0, 1, 2 in turn, so a source below 3
// other than its own target would be overwritten before its turn: such a
// source is first given a close-on-exec copy above 2, kept in *copy.
bool Lift(int* fd, int target, int* copy) {
  if (*fd > STDERR_FILENO || *fd == target) return true;
  *copy = fcntl(*fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (*copy < 0) return false;
  *fd = *copy;
  return true;
}

// Records why the child did not start: `what`, then the system's text.
bool Failed(ChildCommand& cmd, std::string what, int errnum) {
  cmd.failure = std::move(what) + ": " + base::ErrnoText(errnum);
  return false;
}

// Creates the child process itself; false when no child runs.
bool StartProcess(ChildCommand& cmd, pid_t* pid) {
  int nullFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (nullFd < 0) return Failed(cmd, "open /dev/null", errno);
  std::vector<std::string> env = ChildEnvironment(cmd.searchPath);
  // A working directory named by path must exist before a process is made:
  // a missing one ends the start here, with no child and no exit code of
  // one (the tool then exits 255), where the change of directory in the
  // child would report it only after creating the process. The check runs
  // with the ids the child gets, so it sees what the child would see.
  struct stat st;
  bool ok = cmd.dirFd >= 0 || cmd.dir.empty() || stat(cmd.dir.c_str(), &st) == 0 ||
            Failed(cmd, "enter the work directory " + cmd.dir, errno);
  int outFd = cmd.stdoutFd, errFd = cmd.stderrFd, outCopy = -1, errCopy = -1;
  ok = ok && ((Lift(&outFd, STDOUT_FILENO, &outCopy) && Lift(&errFd, STDERR_FILENO, &errCopy)) ||
              Failed(cmd, "copy a standard descriptor", errno));
  if (ok) {
    // posix_spawn gives the child's own failure (to change directory or to
    // execute the program) as its result.
    const int err = Spawn(cmd, nullFd, outFd, errFd, env, pid);
    ok = err == 0 || Failed(cmd, "execute " + cmd.path, err);
  }
  for (int fd : {nullFd, outCopy, errCopy}) {
    if (fd >= 0) close(fd);
  }
  return ok;
}

}  // namespace

bool StartChild(ChildCommand& cmd, pid_t* pid) {
  if (cmd.lookupFailed) return false;  // its failure was set by the lookup
  if (getuid() != geteuid()) {
    cmd.failure = "the caller's real user id is in force";
    return false;
  }
  if (cmd.ctx == nullptr || cmd.ctx->cancelled) {
    cmd.failure = "cancelled";
    return false;
  }
  std::string unwritten;  // the pre-run writes it, where it runs
  if (!PrepareProcessState(&unwritten)) {
    cmd.failure = "the process state every child inherits could not be prepared";
    return false;
  }
  // The relayed signals are blocked: one that comes from here on waits until
  // the child exists, and is then passed on to it.
  bool started = !StopSignalCame();
  if (!started) cmd.failure = "a signal to stop came before the start";
  started = started && StartProcess(cmd, pid);
  if (!started) {
    ReleaseRelayedSignals();
    return false;
  }
  RelayTo(*pid);
  return true;
}

bool WaitForChild(ChildCommand& cmd, pid_t pid, int* status) {
  siginfo_t info{};
  int got;
  do {
    got = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
  } while (got < 0 && errno == EINTR);
  StopRelaying();
  if (got != 0) return Failed(cmd, "wait", errno);
  pid_t reaped;
  do {
    reaped = waitpid(pid, status, 0);
  } while (reaped < 0 && errno == EINTR);
  return reaped == pid || Failed(cmd, "wait", errno);
}

}  // namespace tovexec
