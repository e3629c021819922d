/*
 * Asks ovs-appctl, under sudo, for the LACP state of one device and ends the tool with its status.
 */
#include "tov_privileged_cmd/cmd/commands.h"
#include "tov_privileged_cmd/cmd/root_command.h"

namespace commands {

namespace {

std::string ovsDevice;

bool RunOvsLacp(cli::Command& cmd, const cli::Args&, std::string*) {
  // RefuseOptionLike lets an empty value through, so it is caught here and ends the tool with
  // status 2.
  if (ovsDevice.empty()) FailCheck("device must be given");
  RefuseOptionLike("device", ovsDevice);
  RunUnderSudo(cmd, "ovs-appctl", {"lacp/show", ovsDevice});
}

cli::Command ovslacpCmd({
    .use = "ovslacp",
    .shortDesc = "Check LACP status of the device",
    .run = RunOvsLacp,
});

}  // namespace

cli::Command& DefineOvsLacp() {
  ovslacpCmd.Flags().DefineText(&ovsDevice, "device", 'd', "", "Device to check lacp status on");
  ovslacpCmd.MarkFlagRequired("device");
  return ovslacpCmd;
}

}  // namespace commands
