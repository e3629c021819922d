/*
 * Runs rm under sudo on the --path value shared through the files command and ends the tool with
 * rm's status.
 */
#include "tov_privileged_cmd/cmd/commands.h"
#include "tov_privileged_cmd/cmd/root_command.h"

namespace commands {

namespace {

bool fsRecursive = false;
bool fsForce = false;

bool RunFsCommandsRm(cli::Command& cmd, const cli::Args&, std::string*) {
  // No "--" precedes the path below, so rm would read a path of "-rf" as options.
  RefuseOptionLike("path", fsPath);
  std::vector<std::string> args;
  // Without -r, rm refuses a directory.
  if (fsRecursive) args.emplace_back("-r");
  if (fsForce) args.emplace_back("-f");
  args.push_back(fsPath);
  RunUnderSudo(cmd, "rm", args);
}

cli::Command rmCmd({
    .use = "rm",
    .shortDesc = "remove a file or directory",
    .run = RunFsCommandsRm,
});

}  // namespace

cli::Command& DefineRm() {
  rmCmd.Flags().DefineBool(&fsRecursive, "recurse", 'r', false, "Recursively remove");
  rmCmd.Flags().DefineBool(&fsForce, "force", 'f', false, "Force remove");
  return rmCmd;
}

}  // namespace commands
