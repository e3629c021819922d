/*
 * Runs lsiutil under sudo with fixed arguments: nothing typed on the command line reaches it, and
 * its status becomes the tool's.
 */
#include "tov_privileged_cmd/cmd/commands.h"
#include "tov_privileged_cmd/cmd/root_command.h"

namespace commands {

namespace {

bool RunLsiutil(cli::Command& cmd, const cli::Args&, std::string*) {
  RunUnderSudo(cmd, "/home/velmora/cluster/lib/lsi-sas/lsiutil", {"-p1", "-a20,12,0,0"});
}

cli::Command lsiutilCmd({
    .use = "lsiutil",
    .shortDesc = "run lsiutil with sudo",
    .run = RunLsiutil,
});

}  // namespace

cli::Command& DefineLsiutil() { return lsiutilCmd; }

}  // namespace commands
