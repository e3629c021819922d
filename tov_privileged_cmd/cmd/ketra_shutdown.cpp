#include "tov_privileged_cmd/cmd/commands.h"
#include "tov_privileged_cmd/cmd/root_command.h"

namespace commands {

bool rebootFlag = false;
bool haltFlag = false;

namespace {

bool RunKetraShutdown(cli::Command& cmd, const cli::Args&, std::string*) {
  if (rebootFlag && haltFlag) FailCheck("can not provide both halt and reboot");
  if (!rebootFlag && !haltFlag) FailCheck("one of halt or reboot must be given");
  RunUnderSudo(cmd, "shutdown", {rebootFlag ? "-r" : "-h", "now"});
}

}  // namespace

cli::Command ketraShutdownCmd({
    .use = "ketra_shutdown",
    .shortDesc = "Shutdown or reboot the ketra",
    .run = RunKetraShutdown,
});

void InitKetraShutdown() {
  ketraShutdownCmd.Flags().DefineBool(&rebootFlag, "reboot", 'r', false, "Reboot the ketra");
  ketraShutdownCmd.Flags().DefineBool(&haltFlag, "halt", 'H', false, "Halt the ketra");
  rootCmd.AddCommand(&ketraShutdownCmd);
}

}  // namespace commands
