/*
 * Runs smartctl -i on the --device value under sudo.
 */
#include "tov_privileged_cmd/cmd/commands.h"
#include "tov_privileged_cmd/cmd/root_command.h"

namespace commands {

namespace {

bool RunDiskChecksSmartctl(cli::Command& cmd, const cli::Args&, std::string*) {
  // Must come before the child is built: a value of "-x" ends here with status 2 instead of
  // reaching smartctl.
  RefuseOptionLike("device", deviceId);
  RunUnderSudo(cmd, "/usr/sbin/smartctl", {"-i", deviceId});
}

cli::Command smartctlCmd({
    .use = "smartctl",
    .shortDesc = "Run smartctl disk check with sudo",
    .run = RunDiskChecksSmartctl,
});

}  // namespace

cli::Command& DefineSmartctl() { return DefineDeviceFlag(smartctlCmd); }

}  // namespace commands
