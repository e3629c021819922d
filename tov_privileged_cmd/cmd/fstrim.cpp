/*
 * Runs fstrim under sudo on one mount point and ends the tool with its status.
 */
#include "tov_privileged_cmd/cmd/commands.h"
#include "tov_privileged_cmd/cmd/root_command.h"

namespace commands {

namespace {

bool fstrimVerbose = false;
std::string fstrimMountpoint;

bool RunFstrim(cli::Command& cmd, const cli::Args&, std::string*) {
  RefuseOptionLike("mountpoint", fstrimMountpoint);
  std::vector<std::string> args;
  if (fstrimVerbose) args.emplace_back("-v");
  // The operand goes last, after the option: --verbose with /data gives fstrim -v /data.
  args.push_back(fstrimMountpoint);
  RunUnderSudo(cmd, "fstrim", args);
}

cli::Command fstrimCmd({
    .use = "fstrim",
    .shortDesc = "discard unused blocks on a mounted filesystem",
    .run = RunFstrim,
});

}  // namespace

cli::Command& DefineFstrim() {
  // The root command has a --verbose flag of its own, bound to another variable; this one only
  // adds -v to fstrim's words.
  fstrimCmd.Flags().DefineBool(&fstrimVerbose, "verbose", 'v', false, "Verbose logging");
  fstrimCmd.Flags().DefineText(&fstrimMountpoint, "mountpoint", 'M', "",
                               "Mountpoint of the filesystem");
  fstrimCmd.MarkFlagRequired("mountpoint");
  return fstrimCmd;
}

}  // namespace commands
