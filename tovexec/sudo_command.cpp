#include "tovexec/sudo_command.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <unordered_map>

#include "base/errno_text.h"
#include "loginuid/loginuid.h"
#include "tovexec/child_state.h"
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

// The environment a child gets: the tool's, folded; in a set-user-id start
// only what the allowlist keeps.
std::vector<std::string> ChildEnvironment(std::string_view searchPath) {
  std::vector<std::string> env = FoldEnvironment(environ);
  if (loginuid::StartedSetUserId()) env = AllowlistEnvironment(env, searchPath);
  return env;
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

// Starts the child; false when no child runs. Every child starts with every
// user id 0: never inside a loginuid::CallerMaySignal phase, whose real user
// id would let the caller signal the root child itself. Once it runs, the
// relayed signals reach the child.
bool Start(ChildCommand& cmd, pid_t* pid) {
  if (cmd.lookupFailed) return false;  // its failure was set by the lookup
  if (getuid() != geteuid()) {
    cmd.failure = "the caller's real user id is in force";
    return false;
  }
  if (cmd.ctx == nullptr || cmd.ctx->cancelled) {
    cmd.failure = "cancelled";
    return false;
  }
  if (!PrepareProcessState()) {
    cmd.failure = "the process state every child inherits could not be prepared";
    return false;
  }
  bool started = HoldRelayedSignals();
  if (!started) cmd.failure = "a signal to stop came before the start";
  started = started && StartProcess(cmd, pid);
  if (!started) {
    ReleaseRelayedSignals();
    return false;
  }
  RelayTo(*pid);
  return true;
}

// Waits for the child to end (a stopped child does not end the wait), and
// stops relaying before it is reaped.
bool Wait(ChildCommand& cmd, pid_t pid, int* status) {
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

// Only root may have put the file there or changed it since: the file and
// its directory are owned by root and writable by nobody else. A directory
// that a group may write (Debian's old staff-writable /usr/local/bin comes
// first in the usual path) would let that group place a program that runs
// as root.
bool OwnedByRootAlone(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && st.st_uid == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// A candidate of the trusted search path is used if it exists (symbolic
// links followed), is not a directory, has an execute bit, and root alone
// controls it and its directory. Gives why it is passed over, or nullptr
// when it is used; "" for one that does not exist.
const char* WhyPassedOver(const std::string& dir, const std::string& candidate) {
  struct stat st;
  if (stat(candidate.c_str(), &st) != 0) return "";
  if (S_ISDIR(st.st_mode)) return "a directory";
  if ((st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0) return "not executable";
  if (!OwnedByRootAlone(candidate)) return "not owned by root, or writable by group or others";
  if (!OwnedByRootAlone(dir)) return "its directory is not owned by root, or is writable by group or others";
  return nullptr;
}

}  // namespace

const Context& Background() {
  static const Context background;
  return background;
}

bool LookupProgram(std::string_view name, std::string_view searchPath, std::string* file,
                   std::string* why) {
  if (name.find('/') != std::string_view::npos) {
    *file = name;
    return true;
  }
  std::string passedOver;
  const std::string_view whole = searchPath;
  while (true) {
    size_t colon = searchPath.find(':');
    std::string_view dir = searchPath.substr(0, colon);
    if (!dir.empty()) {
      std::string candidate(dir);
      candidate += '/';
      candidate += name;
      const char* reason = WhyPassedOver(std::string(dir), candidate);
      if (reason == nullptr) {
        *file = std::move(candidate);
        return true;
      }
      if (*reason != '\0') {
        passedOver += passedOver.empty() ? ", passing over " : ", ";
        passedOver += candidate + " (" + reason + ")";
      }
    }
    if (colon == std::string_view::npos) break;
    searchPath.remove_prefix(colon + 1);
  }
  if (why != nullptr) {
    *why = std::string(name) + " not found on the trusted search path " + std::string(whole) +
           passedOver;
  }
  return false;
}

ChildCommand CommandContext(const Context& ctx, std::string_view searchPath, std::string name,
                            std::vector<std::string> args) {
  ChildCommand cmd;
  cmd.ctx = &ctx;
  cmd.searchPath = searchPath;
  cmd.lookupFailed = !LookupProgram(name, searchPath, &cmd.path, &cmd.failure);
  if (cmd.lookupFailed) cmd.path = name;
  cmd.args.reserve(args.size() + 1);
  cmd.args.push_back(std::move(name));
  for (std::string& arg : args) cmd.args.push_back(std::move(arg));
  return cmd;
}

std::pair<std::string, std::vector<std::string>> formatSudoCommand(
    std::string_view name, const std::vector<std::string>& arg) {
  std::vector<std::string> args;
  args.reserve(arg.size() + 1);
  args.emplace_back(name);
  args.insert(args.end(), arg.begin(), arg.end());
  return {"sudo", std::move(args)};
}

ChildCommand SudoCommandContext(const Context& ctx, std::string_view searchPath,
                                std::string_view name, const std::vector<std::string>& arg) {
  auto [program, args] = formatSudoCommand(name, arg);
  return CommandContext(ctx, searchPath, std::move(program), std::move(args));
}

std::vector<std::string> FoldEnvironment(const char* const* env) {
  std::vector<std::string> out;
  std::unordered_map<std::string_view, size_t> place;  // name -> index in out
  for (; env != nullptr && *env != nullptr; ++env) {
    std::string_view entry = *env;
    size_t eq = entry.find('=');
    if (eq == std::string_view::npos) {
      out.emplace_back(entry);
      continue;
    }
    auto [it, added] = place.try_emplace(entry.substr(0, eq), out.size());
    if (added) {
      out.emplace_back(entry);
    } else {
      out[it->second] = entry;
    }
  }
  return out;
}

int RunForExitCode(ChildCommand& cmd) {
  if (cmd.stdoutFd < 0) cmd.stdoutFd = STDOUT_FILENO;
  if (cmd.stderrFd < 0) cmd.stderrFd = STDERR_FILENO;
  pid_t pid = 0;
  if (!Start(cmd, &pid)) return -1;
  cmd.started = true;
  int status = 0;
  bool waited;
  {
    // While the child runs, the caller may signal the tool, as it may sudo.
    loginuid::CallerMaySignal phase;
    waited = Wait(cmd, pid, &status);
  }
  if (!waited) return -1;
  if (WIFEXITED(status)) {
    cmd.exitCode = WEXITSTATUS(status);
    return *cmd.exitCode;
  }
  if (WIFSIGNALED(status)) cmd.termSignal = WTERMSIG(status);
  return -1;
}

}  // namespace tovexec
