#include "tov_privileged_cmd/cmd/commands.h"
#include "tov_privileged_cmd/cmd/root_command.h"

namespace commands {

namespace {

// Every positional word goes to ipmitool as it is; words that look like
// flags reach it only after "--", the layer having parsed everything before.
bool RunIpmitool(cli::Command& cmd, const cli::Args& args, std::string*) {
  RunUnderSudo(cmd, "/usr/bin/ipmitool", args);
}

// The command is named "impitool" (and its long text says so) while the
// program is ipmitool: callers invoke it by that name, so it stays.
cli::Command ipmitoolCmd({
    .use = "impitool",
    .shortDesc = "run ipmitool with sudo",
    .longDesc = "Execute ipmitool with sudo. Any arguments passed in are passed directly to impitool",
    .example = "tov_privileged_cmd ipmitool chasis power cycle",
    .run = RunIpmitool,
});

}  // namespace

cli::Command& DefineIpmitool() { return ipmitoolCmd; }

}  // namespace commands
