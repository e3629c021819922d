#include "tov_privileged_cmd/cmd/commands.h"
#include "tov_privileged_cmd/cmd/root_command.h"

namespace cmd {

cli::Command prestageCmd({
    .use = "prestage",
    .shortDesc = "Execute prestage commands",
});

void InitPrestage() { rootCmd.AddCommand(&prestageCmd); }

}  // namespace cmd
