// Writes the shell completion scripts that are installed with the tool, at
// build time and from the command tree itself, so the set-user-id program
// never has to run to produce them:
//   gen_completions DIR
// writes DIR/tov_privileged_cmd (bash), DIR/_tov_privileged_cmd (zsh) and
// DIR/tov_privileged_cmd.fish. The scripts complete both the root's name and
// the program's file name, which differ in spelling.
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/fd_io.h"
#include "cli/completion/shells.h"
#include "tov_privileged_cmd/cmd/root_command.h"

namespace {

void Report(std::string_view message) {
  int ignored = 0;
  base::WriteAll(STDERR_FILENO, std::string(message) + "\n", &ignored);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    Report("usage: gen_completions DIR");
    return 2;
  }
  const std::string dir = argv[1];
  const cli::Command& root = commands::BuildTree();
  const std::string file = "tov_privileged_cmd";
  const struct {
    std::string path;
    std::string text;
  } scripts[] = {
      {dir + "/" + file, cli::CompletionScript("bash", root, true)},
      {dir + "/_" + file, cli::CompletionScript("zsh", root, true)},
      {dir + "/" + file + ".fish", cli::CompletionScript("fish", root, true)},
  };
  for (const auto& script : scripts) {
    std::string err;
    if (!base::WriteFile(script.path, script.text, &err)) {
      Report("gen_completions: " + err);
      return 1;
    }
  }
  return 0;
}
