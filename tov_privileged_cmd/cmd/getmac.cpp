#include "tov_privileged_cmd/cmd/commands.h"
#include "tov_privileged_cmd/cmd/root_command.h"

namespace commands {

namespace {

std::string nic;

bool RunGetmac(cli::Command& cmd, const cli::Args&, std::string*) {
  if (nic.empty()) FailCheck("nic device not given");
  // The name is placed inside a path read as root: it must name exactly one
  // interface directory, never a way out of /sys/class/net.
  if (nic == "." || nic == ".." || nic.find('/') != std::string::npos) {
    FailCheck("nic device must be a single interface name");
  }
  RunUnderSudo(cmd, "cat", {"/sys/class/net/" + nic + "/address"});
}

cli::Command getmacCmd({
    .use = "getmac",
    .shortDesc = "Get the mac address of the given nic",
    .run = RunGetmac,
});

}  // namespace

cli::Command& DefineGetmac() {
  getmacCmd.Flags().DefineText(&nic, "nic", 'n', "", "Nic device");
  getmacCmd.MarkFlagRequired("nic");
  return getmacCmd;
}

}  // namespace commands
