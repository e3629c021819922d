#include "tov_privileged_cmd/cmd/commands.h"
#include "tov_privileged_cmd/cmd/root_command.h"

namespace commands {

namespace {

bool RunDiskChecksSgInq(cli::Command&, const cli::Args&, std::string*) {
  RefuseOptionLike("device", deviceId);
  RunUnderSudo("sg_inq", {deviceId});
}

cli::Command sgInqCmd({
    .use = "sg_inq",
    .shortDesc = "Run sg_inq disk check with sudo",
    .run = RunDiskChecksSgInq,
});

}  // namespace

cli::Command& SgInqCommand() { return DeviceCheck(sgInqCmd); }

}  // namespace commands
