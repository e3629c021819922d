/*
 * Turns a program name and its arguments into a child command, and runs such a command to its end.
 * The name is looked up when the command is built, and a failed lookup is recorded in the command
 * rather than returned. Running fills in the same object: started, then the exit code or the
 * signal that ended the child.
 */
#include "tovexec/sudo_command.h"

#include <sys/wait.h>
#include <unistd.h>

#include <optional>

#include "loginuid/loginuid.h"
#include "tovexec/child_process.h"
#include "tovexec/lookup.h"
#include "tovexec/signal_relay.h"

namespace tovexec {

const Context& Background() {
  static const Context background;
  return background;
}

ChildCommand CommandContext(const Context& ctx, std::string_view searchPath, std::string name,
                            std::vector<std::string> args) {
  ChildCommand cmd;
  // Only the address is kept, so the context must outlive the command.
  cmd.ctx = &ctx;
  cmd.searchPath = searchPath;
  cmd.lookupFailed = !LookupProgram(name, searchPath, &cmd.path, &cmd.failure);
  // Must come before `name` is moved from below.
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
  // Only sudo is looked up here: for "nvme" with {"list"} the child's arguments become sudo, nvme,
  // list.
  return CommandContext(ctx, searchPath, std::move(program), std::move(args));
}

int RunForExitCode(ChildCommand& cmd) {
  if (cmd.stdoutFd < 0) cmd.stdoutFd = STDOUT_FILENO;
  if (cmd.stderrFd < 0) cmd.stderrFd = STDERR_FILENO;
  // The audited runner holds the signals from the child's start record on;
  // a caller that holds none has them held for this child alone.
  std::optional<SignalsHeldForARun> ownRun;
  // Lives until the function returns, so the mask is restored only after the wait.
  if (!SignalsHeldForARun::Held()) ownRun.emplace();
  pid_t pid = 0;
  if (!StartChild(cmd, &pid)) return -1;
  cmd.started = true;
  int status = 0;
  bool waited;
  {
    // While the child runs, the caller may signal the tool, as it may sudo.
    loginuid::CallerMaySignal phase;
    waited = WaitForChild(cmd, pid, &status);
  }
  if (!waited) return -1;
  if (WIFEXITED(status)) {
    cmd.exitCode = WEXITSTATUS(status);
    return *cmd.exitCode;
  }
  // -1 stands for a failed start, a failed wait and a death by signal; termSignal tells the last
  // apart.
  if (WIFSIGNALED(status)) cmd.termSignal = WTERMSIG(status);
  return -1;
}

}  // namespace tovexec
