#include "tovexec/sudo_command.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <unordered_map>

namespace tovexec {

namespace {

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
  if (err != 0) return err;

  std::vector<char*> argv;
  argv.reserve(cmd.args.size() + 1);
  for (std::string& arg : cmd.args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  envp.reserve(env.size() + 1);
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  return posix_spawn(pid, cmd.path.c_str(), &actions, nullptr, argv.data(), envp.data());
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

// Starts the child; false when no child runs.
bool Start(ChildCommand& cmd, pid_t* pid) {
  if (cmd.lookupFailed) return false;
  if (cmd.ctx == nullptr || cmd.ctx->cancelled) return false;
  int nullFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (nullFd < 0) return false;
  std::vector<std::string> env = FoldEnvironment(environ);
  if (getauxval(AT_SECURE) != 0) DropLoaderVariables(&env);
  struct stat st;
  bool ok = cmd.dirFd >= 0 || cmd.dir.empty() || stat(cmd.dir.c_str(), &st) == 0;
  int outFd = cmd.stdoutFd, errFd = cmd.stderrFd, outCopy = -1, errCopy = -1;
  ok = ok && Lift(&outFd, STDOUT_FILENO, &outCopy) && Lift(&errFd, STDERR_FILENO, &errCopy);
  ok = ok && Spawn(cmd, nullFd, outFd, errFd, env, pid) == 0;
  for (int fd : {nullFd, outCopy, errCopy}) {
    if (fd >= 0) close(fd);
  }
  return ok;
}

}  // namespace

const Context& Background() {
  static const Context background;
  return background;
}

bool LookupProgram(std::string_view name, std::string_view searchPath, std::string* file) {
  if (name.find('/') != std::string_view::npos) {
    *file = name;
    return true;
  }
  while (true) {
    size_t colon = searchPath.find(':');
    std::string_view dir = searchPath.substr(0, colon);
    if (!dir.empty()) {
      std::string candidate(dir);
      candidate += '/';
      candidate += name;
      struct stat st;
      if (stat(candidate.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) &&
          (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0) {
        *file = std::move(candidate);
        return true;
      }
    }
    if (colon == std::string_view::npos) return false;
    searchPath.remove_prefix(colon + 1);
  }
}

ChildCommand CommandContext(const Context& ctx, std::string name, std::vector<std::string> args) {
  ChildCommand cmd;
  cmd.ctx = &ctx;
  cmd.lookupFailed = !LookupProgram(name, TRUSTED_PATH, &cmd.path);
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

ChildCommand SudoCommandContext(const Context& ctx, std::string_view name,
                                const std::vector<std::string>& arg) {
  auto [program, args] = formatSudoCommand(name, arg);
  return CommandContext(ctx, std::move(program), std::move(args));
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

// The C library ignores these variables in a process started set-user-id
// (AT_SECURE), because they would load code or data of the caller's choosing.
// After the privilege step the children run with every id 0, which the
// dynamic loader no longer sees as a change of privilege, so a caller's
// LD_PRELOAD would reach sudo or the interpreter as root. Such a start drops
// them from what the children receive; everything else passes on unchanged.
void DropLoaderVariables(std::vector<std::string>* env) {
  static constexpr std::string_view kUnsafe[] = {
      "GCONV_PATH",      "GETCONF_DIR",    "GLIBC_TUNABLES", "HOSTALIASES",
      "LD_AUDIT",        "LD_DEBUG",       "LD_DEBUG_OUTPUT", "LD_DYNAMIC_WEAK",
      "LD_HWCAP_MASK",   "LD_LIBRARY_PATH", "LD_ORIGIN_PATH", "LD_PRELOAD",
      "LD_PROFILE",      "LD_SHOW_AUXV",   "LD_USE_LOAD_BIAS", "LOCALDOMAIN",
      "LOCPATH",         "MALLOC_TRACE",   "NIS_PATH",       "NLSPATH",
      "RESOLV_HOST_CONF", "RES_OPTIONS",   "TMPDIR",         "TZDIR"};
  std::erase_if(*env, [](const std::string& entry) {
    std::string_view name = std::string_view(entry).substr(0, entry.find('='));
    for (std::string_view unsafe : kUnsafe) {
      if (name == unsafe) return true;
    }
    return false;
  });
}

int RunForExitCode(ChildCommand& cmd) {
  if (cmd.stdoutFd < 0) cmd.stdoutFd = STDOUT_FILENO;
  if (cmd.stderrFd < 0) cmd.stderrFd = STDERR_FILENO;
  pid_t pid = 0;
  if (!Start(cmd, &pid)) return -1;
  // Without WUNTRACED a stopped child does not end the wait.
  int status = 0;
  pid_t got;
  do {
    got = waitpid(pid, &status, 0);
  } while (got < 0 && errno == EINTR);
  if (got != pid) return -1;
  if (WIFEXITED(status)) {
    cmd.exitCode = WEXITSTATUS(status);
    return *cmd.exitCode;
  }
  if (WIFSIGNALED(status)) cmd.termSignal = WTERMSIG(status);
  return -1;
}

void RunAndExit(ChildCommand& cmd) {
  // Nothing is buffered in front of the descriptors; end at once.
  _exit(RunForExitCode(cmd) & 0xff);
}

}  // namespace tovexec
