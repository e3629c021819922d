#include "tov_privileged_cmd/cmd/root_command.h"

#include <unistd.h>

#include <algorithm>
#include <any>
#include <cstdlib>
#include <vector>

#include "audit/audit.h"
#include "base/exit_status.h"
#include "cli/automatic_commands.h"
#include "cli/sink.h"
#include "jsonlog/jsonlog.h"
#include "tov_privileged_cmd/cmd/commands.h"
#include "tov_privileged_cmd/completion_debug.h"
#include "tovexec/child_state.h"

namespace commands {

namespace {

bool verbose = false;

// The leaves whose positional words reach the program they run: impitool's
// go to ipmitool, tov_helper's to its script. Every other leaf ignores the
// positional words it is given, as it always has (callers may rely on
// that), and its records name them so that the audit trail shows what was
// typed. Set by BuildTree.
std::vector<const cli::Command*> passWordsOn;

// The positional words `cmd` ignores: all of `args`, unless it passes them on.
cli::Args IgnoredWords(const cli::Command& cmd, const cli::Args& args) {
  const bool passes = std::find(passWordsOn.begin(), passWordsOn.end(), &cmd) != passWordsOn.end();
  return passes ? cli::Args{} : args;
}

// The command as typed after the program name ("files rm").
std::string CommandWords(const cli::Command& cmd) {
  std::string path = cmd.CommandPath();
  path.erase(0, std::min(path.size(), cmd.Root().Name().size() + 1));
  return path;
}

// The root's persistent pre-run: every command that runs passes through the
// privilege step first. A command of the tree is named to the audit trail
// here, with the words it ignores, so that a privilege step that fails for
// it is recorded; the command-line layer's own commands (help, completion
// scripts and requests) start nothing as root and leave no record.
void RootPreRun(cli::Command& cmd, const cli::Args& args) {
  const bool treeCommand = !cli::IsAutomaticCommand(cmd);
  if (treeCommand) audit::SetCommand(CommandWords(cmd), IgnoredWords(cmd, args));
  if (verbose) jsonlog::SetLevel(jsonlog::Level::Debug);
  PrivilegeStep& privilege = *InvocationOf(cmd).privilege;
  std::string err;
  if (!privilege.TakeRoot(&err)) {
    // The reason as standard error says it; nothing is recorded without a command.
    audit::RecordRefusal(std::string(PRIVILEGE_STEP_FAILED) + err);
    base::ExitWithMessage(base::ExitStatus::Refused, std::string(PRIVILEGE_STEP_FAILED) + err + "\n");
  }
  if (!treeCommand) return;
  // From here on the tool works as root (its records, the helper's checks):
  // not under limits the caller lowered to make that work fail.
  if (tovexec::PrepareProcessState(&err)) return;
  // Every start would fail.
  audit::RecordRefusal("resource limits could not be restored");
  base::ExitWithMessage(base::ExitStatus::StartFailed, err);
}

// The root's name is misspelt, and stays so: it is the first word of every
// command path the tool prints (usage lines, errors, help), which callers
// and their scripts match. Users type the program's file name.
cli::Command rootCmd({
    .use = "tov_priviliged_cmd",
    .shortDesc = "Execute TOV commands with privilege",
    .persistentPreRun = RootPreRun,
    .programNames = {"tov_privileged_cmd"},
});

}  // namespace

cli::Command& BuildTree() {
  static bool built = false;
  if (built) return rootCmd;
  built = true;
  rootCmd.PersistentFlags().DefineBool(&verbose, "verbose", 'v', false, "Run with extra logging");
  // The tree. The root's children are attached in the order its mistyped
  // names are suggested in; help lists them sorted by name.
  rootCmd.AddCommand(&DefineKetraShutdown());
  cli::Command& diskChecks = DefineDiskChecks();
  rootCmd.AddCommand(&diskChecks);
  diskChecks.AddCommand(&DefineMdadm());
  diskChecks.AddCommand(&DefineNvme());
  diskChecks.AddCommand(&DefineSgInq());
  diskChecks.AddCommand(&DefineSmartctl());
  cli::Command& files = DefineFiles();
  rootCmd.AddCommand(&files);
  files.AddCommand(&DefineStat());
  files.AddCommand(&DefineRm());
  rootCmd.AddCommand(&DefineFstrim());
  rootCmd.AddCommand(&DefineGetmac());
  cli::Command& ipmitool = DefineIpmitool();
  rootCmd.AddCommand(&ipmitool);
  cli::Command& tovHelper = DefineTovHelper();
  rootCmd.AddCommand(&tovHelper);
  passWordsOn = {&ipmitool, &tovHelper};
  rootCmd.AddCommand(&DefineLsiutil());
  rootCmd.AddCommand(&DefineOvsLacp());
  cli::Command& prestage = DefinePrestage();
  rootCmd.AddCommand(&prestage);
  prestage.AddCommand(&DefineDisableHugepages());
  rootCmd.AddCommand(&DefineTestPath());
  rootCmd.AddCommand(&DefineVsish());
  rootCmd.AddCommand(&DefineYumKernelRemove());
  return rootCmd;
}

void Execute(const Invocation& invocation, const cli::Args& args) {
  cli::FdSink out(STDOUT_FILENO, "/dev/stdout");
  cli::FdSink err(STDERR_FILENO, "/dev/stderr");
  cli::IO io{.out = &out, .err = &err, .debugFile = AppendCompletionDebugLine};
  const cli::ExecutionResult result = cli::Execute(BuildTree(), args, io, &invocation);
  if (!result.ok) base::Exit(base::ExitStatus::UsageError);
  // Help or a completion answer that could not be written (result.writeFailure)
  // leaves the status as it is, as sudo's help does (`sudo --help >/dev/full`
  // exits 0): the status says whether the command line was right, and the
  // stream that failed was the one to tell it on. A completion script that
  // could not be written is an error reported above (status 1).
}

const Invocation& InvocationOf(const cli::Command& cmd) {
  const Invocation* const* invocation = std::any_cast<const Invocation*>(&cmd.Context());
  if (invocation == nullptr) std::abort();  // the tree's commands run only through Execute
  return **invocation;
}

void FailCheck(std::string_view message) {
  audit::RecordRefusal(message);
  std::string line(message);
  line += '\n';
  base::ExitWithMessage(base::ExitStatus::CheckFailed, line);
}

void RefuseOptionLike(std::string_view flag, std::string_view value) {
  if (!value.starts_with('-')) return;
  std::string message = "--";
  message += flag;
  message += " must not begin with \"-\"";
  FailCheck(message);
}

tovexec::ChildCommand SudoChild(const cli::Command& cmd, std::string_view program,
                                const std::vector<std::string>& args) {
  const Invocation& invocation = InvocationOf(cmd);
  return tovexec::SudoCommandContext(*invocation.ctx, invocation.settings.trustedPath, program, args);
}

int RunChild(const cli::Command& cmd, tovexec::ChildCommand& child) {
  return InvocationOf(cmd).runner->Run(child);
}

void RunUnderSudo(const cli::Command& cmd, std::string_view program, const std::vector<std::string>& args) {
  tovexec::ChildCommand child = SudoChild(cmd, program, args);
  base::ExitWithChildStatus(RunChild(cmd, child));
}

}  // namespace commands
