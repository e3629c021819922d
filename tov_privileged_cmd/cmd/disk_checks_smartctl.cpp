#include "tov_privileged_cmd/cmd/commands.h"
#include "tov_privileged_cmd/cmd/root_command.h"

namespace commands {

namespace {

bool RunDiskChecksSmartctl(cli::Command&, const cli::Args&, std::string*) {
  RefuseOptionLike("device", deviceId);
  RunUnderSudo("/usr/sbin/smartctl", {"-i", deviceId});
}

cli::Command smartctlCmd({
    .use = "smartctl",
    .shortDesc = "Run smartctl disk check with sudo",
    .run = RunDiskChecksSmartctl,
});

}  // namespace

cli::Command& SmartctlCommand() { return DeviceCheck(smartctlCmd); }

}  // namespace commands
