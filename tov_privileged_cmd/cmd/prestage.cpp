#include "tov_privileged_cmd/cmd/commands.h"
#include "tov_privileged_cmd/cmd/root_command.h"

namespace commands {

cli::Command prestageCmd({
    .use = "prestage",
    .shortDesc = "Execute prestage commands",
});

void InitPrestage() { rootCmd.AddCommand(&prestageCmd); }

}  // namespace commands
