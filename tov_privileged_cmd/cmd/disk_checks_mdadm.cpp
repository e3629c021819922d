/*
 * Runs mdadm --detail on the --device value under sudo and ends the tool with mdadm's status.
 */
#include "tov_privileged_cmd/cmd/commands.h"
#include "tov_privileged_cmd/cmd/root_command.h"

namespace commands {

namespace {

bool RunDiskChecksMdadm(cli::Command& cmd, const cli::Args&, std::string*) {
  RefuseOptionLike("device", deviceId);
  // RunUnderSudo does not return, so no bool result is needed.
  RunUnderSudo(cmd, "/usr/sbin/mdadm", {"--detail", deviceId});
}

cli::Command mdadmCmd({
    .use = "mdadm",
    .shortDesc = "Run mdadm disk check with sudo",
    .run = RunDiskChecksMdadm,
});

}  // namespace

cli::Command& DefineMdadm() { return DefineDeviceFlag(mdadmCmd); }

}  // namespace commands
