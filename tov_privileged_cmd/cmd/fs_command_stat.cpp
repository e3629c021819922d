#include "tov_privileged_cmd/cmd/commands.h"
#include "tov_privileged_cmd/cmd/root_command.h"

namespace cmd {

bool fileSystem = false;
std::string format;

namespace {

bool RunFsCommandStat(cli::Command& cmd, const cli::Args&, std::string*) {
  RefuseOptionLike("path", fsPath);
  std::vector<std::string> args;
  if (fileSystem) args.emplace_back("-f");
  if (!format.empty()) {
    args.emplace_back("-c");
    args.push_back(format);
  }
  args.push_back(fsPath);
  RunUnderSudo(cmd, "stat", args);
}

}  // namespace

cli::Command statCmd({
    .use = "stat",
    .shortDesc = "Run stat command",
    .run = RunFsCommandStat,
});

void InitFsCommandStat() {
  statCmd.Flags().BoolVarP(&fileSystem, "file-system", 'f', false, "display file system status");
  statCmd.Flags().StringVarP(&format, "format", 'c', "",
                             "use the specified FORMAT instead of default");
  filesCmd.AddCommand(&statCmd);
}

}  // namespace cmd
