#include "tov_privileged_cmd/cmd/commands.h"
#include "tov_privileged_cmd/cmd/root_command.h"

namespace commands {

namespace {

// No shell sees these words: the backslash of "--disablerepo=\*" reaches yum.
bool RunYumKernelRemove(cli::Command& cmd, const cli::Args&, std::string*) {
  RunUnderSudo(cmd, "yum", {"remove", "-y", "kernel", "--disableexcludes=all", "--disablerepo=\\*"});
}

cli::Command yumKernelCmd({
    .use = "yum_kernel",
    .shortDesc = "Run 'yum remove -y kernel'",
    .run = RunYumKernelRemove,
});

}  // namespace

cli::Command& DefineYumKernelRemove() { return yumKernelCmd; }

}  // namespace commands
