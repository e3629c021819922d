/*
 * Runs sg_inq on the --device value under sudo and ends the tool with its status.
 */
#include "tov_privileged_cmd/cmd/commands.h"
#include "tov_privileged_cmd/cmd/root_command.h"

namespace commands {

namespace {

bool RunDiskChecksSgInq(cli::Command& cmd, const cli::Args&, std::string*) {
  RefuseOptionLike("device", deviceId);
  // A bare program name: SudoChild finds it in the trusted search path.
  RunUnderSudo(cmd, "sg_inq", {deviceId});
}

cli::Command sgInqCmd({
    .use = "sg_inq",
    .shortDesc = "Run sg_inq disk check with sudo",
    .run = RunDiskChecksSgInq,
});

}  // namespace

cli::Command& DefineSgInq() { return DefineDeviceFlag(sgInqCmd); }

}  // namespace commands
