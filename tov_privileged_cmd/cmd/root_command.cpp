#include "tov_privileged_cmd/cmd/root_command.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "audit/audit.h"
#include "base/fd_io.h"
#include "cli/sink.h"
#include "jsonlog/jsonlog.h"
#include "loginuid/loginuid.h"
#include "tov_privileged_cmd/cmd/commands.h"
#include "tov_privileged_cmd/completion_debug.h"

namespace commands {

namespace {

const tovexec::Context* invocationCtx = &tovexec::Background();

// The commands the command-line layer adds to the root (help, completion
// scripts, completion requests): they start nothing as root and leave no
// audit record.
bool IsAutomaticCommand(const cli::Command& cmd) {
  const cli::Command* top = &cmd;
  while (top->Parent() != nullptr && top->Parent()->Parent() != nullptr) top = top->Parent();
  const std::string_view name = top->Name();
  return top->Parent() == nullptr || name == "help" || name == "completion" || name.starts_with("__complete");
}

// The root's persistent pre-run: every command that runs passes through
// the privilege step first. A command of the tree is named to the audit
// trail here, and a privilege step that fails for it is recorded; this is
// loginuid::PreRun with that record added before the same message and status.
void RootPreRun(cli::Command& cmd, const cli::Args&) {
  if (IsAutomaticCommand(cmd)) {
    loginuid::PreRun(verbose);
    return;
  }
  std::string path = cmd.CommandPath();
  path.erase(0, std::min(path.size(), cmd.Root().Name().size() + 1));
  audit::SetCommand(path);
  if (verbose) jsonlog::SetLevel(jsonlog::Level::Debug);
  std::string err;
  if (loginuid::SetUIDZero(&err)) {
    // From here on the tool works as root (its records, the helper's
    // checks): not under limits the caller lowered to make that work fail.
    if (tovexec::PrepareProcessState()) return;
    audit::RecordRefusal("resource limits could not be restored");
    _exit(255);
  }
  audit::RecordRefusal("privilege step failed: " + err);
  std::string message = "Failed to drop loginuid: " + err + "\n";
  int ignored = 0;
  base::WriteAll(STDERR_FILENO, message, &ignored);
  _exit(99);
}

}  // namespace

bool verbose = false;

cli::Command rootCmd({
    .use = "tov_priviliged_cmd",
    .shortDesc = "Execute TOV commands with privilege",
    .persistentPreRun = RootPreRun,
    // The root's name is misspelt; users type the program's file name.
    .programNames = {"tov_privileged_cmd"},
});

cli::Command& BuildTree() {
  static bool built = false;
  if (built) return rootCmd;
  built = true;
  rootCmd.PersistentFlags().DefineBool(&verbose, "verbose", 'v', false, "Run with extra logging");
  InitKetraShutdown();
  InitDiskChecks();
  InitDiskChecksMdadm();
  InitDiskChecksNvme();
  InitDiskChecksSgInq();
  InitDiskChecksSmartctl();
  InitFsCommands();
  InitFsCommandStat();
  InitFsCommandsRm();
  InitFstrim();
  InitGetmac();
  InitIpmitool();
  InitTovHelper();
  InitLsiutil();
  InitOvsLacp();
  InitPrestage();
  InitPrestageDisableHugepages();
  InitTestPath();
  InitVsish();
  InitYumKernelRemove();
  return rootCmd;
}

void Execute(const tovexec::Context& ctx, const cli::Args& args) {
  invocationCtx = &ctx;
  cli::FdSink out(STDOUT_FILENO, "/dev/stdout");
  cli::FdSink err(STDERR_FILENO, "/dev/stderr");
  cli::IO io{.out = &out, .err = &err, .debugFile = AppendCompletionDebugLine};
  if (!cli::Execute(BuildTree(), args, io)) std::exit(1);
}

const tovexec::Context& InvocationContext(const cli::Command&) { return *invocationCtx; }

void FailCheck(std::string_view message) {
  audit::RecordRefusal(message);
  std::string line(message);
  line += '\n';
  std::string ignored;
  cli::FdSink(STDERR_FILENO, "/dev/stderr").Write(line, &ignored);
  std::exit(2);
}

void RefuseOptionLike(std::string_view flag, std::string_view value) {
  if (!value.starts_with('-')) return;
  std::string message = "--";
  message += flag;
  message += " must not begin with \"-\"";
  FailCheck(message);
}

void RunUnderSudo(const cli::Command& cmd, std::string_view program,
                  const std::vector<std::string>& args) {
  tovexec::ChildCommand child = tovexec::SudoCommandContext(InvocationContext(cmd), program, args);
  // As tovexec::RunAndExit: nothing is buffered in front of the descriptors.
  _exit(RunAudited(child) & 0xff);
}

int RunAudited(tovexec::ChildCommand& child) {
  audit::RecordStart(child.path, child.args, child.dir);
  int code = tovexec::RunForExitCode(child);
  audit::RecordEnd(child.path, child.args, child.dir, child.exitCode, child.termSignal);
  return code;
}

}  // namespace commands
