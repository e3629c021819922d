/*
 * Halts or reboots the machine at once by running shutdown under sudo, once exactly one of its two
 * flags is known to be set.
 */
#include "tov_privileged_cmd/cmd/commands.h"
#include "tov_privileged_cmd/cmd/root_command.h"

namespace commands {

namespace {

bool rebootFlag = false;
bool haltFlag = false;

bool RunKetraShutdown(cli::Command& cmd, const cli::Args&, std::string*) {
  if (rebootFlag && haltFlag) FailCheck("can not provide both halt and reboot");
  if (!rebootFlag && !haltFlag) FailCheck("one of halt or reboot must be given");
  // The checks above end the tool with status 2 for both flags or neither, so rebootFlag alone
  // decides: --halt gives shutdown -h now.
  RunUnderSudo(cmd, "shutdown", {rebootFlag ? "-r" : "-h", "now"});
}

cli::Command ketraShutdownCmd({
    .use = "ketra_shutdown",
    .shortDesc = "Shutdown or reboot the ketra",
    .run = RunKetraShutdown,
});

}  // namespace

cli::Command& DefineKetraShutdown() {
  ketraShutdownCmd.Flags().DefineBool(&rebootFlag, "reboot", 'r', false, "Reboot the ketra");
  ketraShutdownCmd.Flags().DefineBool(&haltFlag, "halt", 'H', false, "Halt the ketra");
  return ketraShutdownCmd;
}

}  // namespace commands
