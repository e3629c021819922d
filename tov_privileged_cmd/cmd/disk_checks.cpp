/*
 * Binds the --device flag of each check that needs one to a single shared variable, which suffices
 * because one command line runs one check.
 */
#include "tov_privileged_cmd/cmd/commands.h"
#include "tov_privileged_cmd/cmd/root_command.h"

namespace commands {

std::string deviceId;

namespace {

cli::Command diskChecksCmd({
    .use = "disk_checks",
    .shortDesc = "Run disk checks with sudo",
});

}  // namespace

cli::Command& DefineDiskChecks() { return diskChecksCmd; }

cli::Command& DefineDeviceFlag(cli::Command& check) {
  check.Flags().DefineText(&deviceId, "device", "", "Device path (/dev/md0)");
  check.MarkFlagRequired("device");
  return check;
}

}  // namespace commands
