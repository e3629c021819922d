#include "tov_privileged_cmd/cmd/root_command.h"

#include <unistd.h>

#include <cstdlib>

#include "cli/sink.h"
#include "loginuid/loginuid.h"
#include "tov_privileged_cmd/cmd/commands.h"
#include "tov_privileged_cmd/completion_debug.h"

namespace cmd {

namespace {

const tovexec::Context* invocationCtx = &tovexec::Background();

// The root's persistent pre-run: every command that runs passes through
// the privilege step first.
void RootPreRun(cli::Command&, const cli::Args&) { loginuid::PreRun(verbose); }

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
  rootCmd.PersistentFlags().BoolVarP(&verbose, "verbose", 'v', false, "Run with extra logging");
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

const tovexec::Context& CommandContext(const cli::Command&) { return *invocationCtx; }

void FailCheck(std::string_view message) {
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
  tovexec::ChildCommand child = tovexec::SudoCommandContext(CommandContext(cmd), program, args);
  tovexec::RunAndExit(child);
}

}  // namespace cmd
