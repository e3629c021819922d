/*
 * Declares --path once, as a persistent flag of the files command, so that stat and rm below it
 * both read fsPath.
 */
#include "tov_privileged_cmd/cmd/commands.h"
#include "tov_privileged_cmd/cmd/root_command.h"

namespace commands {

std::string fsPath;

namespace {

cli::Command filesCmd({
    .use = "files",
    .shortDesc = "Commands to read, write, and delete on the file system",
});

}  // namespace

cli::Command& DefineFiles() {
  filesCmd.PersistentFlags().DefineText(&fsPath, "path", 'p', "", "Path");
  filesCmd.MarkPersistentFlagRequired("path");
  return filesCmd;
}

}  // namespace commands
