#include "tov_privileged_cmd/cmd/commands.h"
#include "tov_privileged_cmd/cmd/root_command.h"

namespace commands {

namespace {

std::string testPath;

// "test -e X" has a fixed two-operand form: X is always the operand, even
// when it begins with "-".
bool RunTestPath(cli::Command& cmd, const cli::Args&, std::string*) {
  if (testPath.empty()) FailCheck("path not provide");
  RunUnderSudo(cmd, "test", {"-e", testPath});
}

cli::Command testCmd({
    .use = "test",
    .shortDesc = "Test for a path to exist",
    .run = RunTestPath,
});

}  // namespace

cli::Command& DefineTestPath() {
  testCmd.Flags().DefineText(&testPath, "path", 'p', "", "Path to test for existence");
  testCmd.MarkFlagRequired("path");
  return testCmd;
}

}  // namespace commands
