/*
 * Runs stat under sudo on the --path value declared by the files command, after turning its own
 * two flags into stat's options.
 */
#include "tov_privileged_cmd/cmd/commands.h"
#include "tov_privileged_cmd/cmd/root_command.h"

namespace commands {

namespace {

bool fileSystem = false;
std::string format;

bool RunFsCommandStat(cli::Command& cmd, const cli::Args&, std::string*) {
  RefuseOptionLike("path", fsPath);
  std::vector<std::string> args;
  if (fileSystem) args.emplace_back("-f");
  // An empty --format counts as not given.
  if (!format.empty()) {
    args.emplace_back("-c");
    // A word of its own, so stat takes it whole as the argument of -c: "%s" with path /a gives
    // stat -c %s /a.
    args.push_back(format);
  }
  args.push_back(fsPath);
  RunUnderSudo(cmd, "stat", args);
}

cli::Command statCmd({
    .use = "stat",
    .shortDesc = "Run stat command",
    .run = RunFsCommandStat,
});

}  // namespace

cli::Command& DefineStat() {
  statCmd.Flags().DefineBool(&fileSystem, "file-system", 'f', false, "display file system status");
  statCmd.Flags().DefineText(&format, "format", 'c', "",
                             "use the specified FORMAT instead of default");
  return statCmd;
}

}  // namespace commands
