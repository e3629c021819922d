/*
 * Runs nvme list under sudo; it looks at no single disk, so DefineNvme gives its record without
 * going through DefineDeviceFlag.
 */
#include "tov_privileged_cmd/cmd/commands.h"
#include "tov_privileged_cmd/cmd/root_command.h"

namespace commands {

namespace {

bool RunDiskChecksNvme(cli::Command& cmd, const cli::Args&, std::string*) {
  RunUnderSudo(cmd, "/usr/sbin/nvme", {"list"});
}

cli::Command nvmeCmd({
    .use = "nvme",
    .shortDesc = "Run nvme list with sudo",
    .run = RunDiskChecksNvme,
});

}  // namespace

cli::Command& DefineNvme() { return nvmeCmd; }

}  // namespace commands
