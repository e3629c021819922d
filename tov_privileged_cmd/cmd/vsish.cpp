/*
 * Runs one fixed vsish query through sudo, passing on none of the command's positional arguments.
 */
#include "tov_privileged_cmd/cmd/commands.h"
#include "tov_privileged_cmd/cmd/root_command.h"

namespace commands {

namespace {

bool RunVsish(cli::Command& cmd, const cli::Args&, std::string*) {
  RunUnderSudo(cmd, "vsish", {"-e", "get", "/hardware/firmwareType"});
}

cli::Command vsishCmd({
    .use = "vsish",
    .shortDesc = "Run vsish to get uefi boot mode",
    .run = RunVsish,
});

}  // namespace

// Every call returns the same static object, not a copy.
cli::Command& DefineVsish() { return vsishCmd; }

}  // namespace commands
