#include "tov_privileged_cmd/cmd/commands.h"
#include "tov_privileged_cmd/cmd/root_command.h"

namespace commands {

std::string deviceId;

cli::Command diskChecksCmd({
    .use = "disk_checks",
    .shortDesc = "Run disk checks with sudo",
});

void InitDiskChecks() { rootCmd.AddCommand(&diskChecksCmd); }

void AttachDeviceCheck(cli::Command& check) {
  check.Flags().DefineText(&deviceId, "device", "", "Device path (/dev/md0)");
  check.MarkFlagRequired("device");
  diskChecksCmd.AddCommand(&check);
}

}  // namespace commands
