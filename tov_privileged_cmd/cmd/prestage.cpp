/*
 * Gives the parent record for the prestage commands, without a run function of its own.
 */
#include "tov_privileged_cmd/cmd/commands.h"
#include "tov_privileged_cmd/cmd/root_command.h"

namespace commands {

namespace {

cli::Command prestageCmd({
    .use = "prestage",
    .shortDesc = "Execute prestage commands",
});

}  // namespace

cli::Command& DefinePrestage() { return prestageCmd; }

}  // namespace commands
