// Writes the manual page tov_privileged_cmd(1) at build time from the
// command tree itself, so the set-user-id program never has to run for it:
//   gen_manpage --version V --group G --output FILE
//   gen_manpage --list-commands
// The second form prints the path of every command the page documents, one
// per line, for the test that compares the page with the tool's help.
#include <unistd.h>

#include <string>
#include <string_view>

#include "base/errno_text.h"
#include "base/fd_io.h"
#include "packaging/man_page.h"
#include "tov_privileged_cmd/built_in_settings.h"
#include "tov_privileged_cmd/cmd/root_command.h"
#include "tov_privileged_cmd/cmd/tov_helper_sign.h"

namespace {

constexpr std::string_view PROGRAM_FILE_NAME = "tov_privileged_cmd";
constexpr std::string_view USAGE =
    "usage: gen_manpage --version V --group G --output FILE\n"
    "       gen_manpage --list-commands\n";

int Fail(std::string_view message) {
  int ignored = 0;
  base::WriteAll(STDERR_FILENO, "gen_manpage: " + std::string(message) + "\n", &ignored);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  manpage::Settings settings;
  settings.program = PROGRAM_FILE_NAME;
  std::string output;
  bool list = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    std::string* value = arg == "--version" ? &settings.version
                         : arg == "--group" ? &settings.installGroup
                         : arg == "--output" ? &output
                                             : nullptr;
    if (arg == "--list-commands") {
      list = true;
    } else if (value != nullptr && i + 1 < argc) {
      *value = argv[++i];
    } else {
      int ignored = 0;
      base::WriteAll(STDERR_FILENO, USAGE, &ignored);
      return 2;
    }
  }
  if (!list && (settings.version.empty() || settings.installGroup.empty() || output.empty())) {
    int ignored = 0;
    base::WriteAll(STDERR_FILENO, USAGE, &ignored);
    return 2;
  }

  cli::Command& root = commands::BuildTree();
  manpage::PrepareTree(root);
  if (list) {
    std::string lines;
    for (const manpage::DocumentedCommand& cmd :
         manpage::DocumentedCommands(root, PROGRAM_FILE_NAME)) {
      lines += cmd.invocation + "\n";
    }
    int werr = 0;
    if (!base::WriteAll(STDOUT_FILENO, lines, &werr)) {
      return Fail("write standard output: " + base::ErrnoText(werr));
    }
    return 0;
  }

  const commands::Settings built = commands::BuiltInSettings();
  settings.trustedPath = built.trustedPath;
  using commands::HelperSignature;
  const HelperSignature kind = commands::ClassifyHelperSignature(built.helperSignHex, built.publicKey);
  settings.helperCheck = kind == HelperSignature::Placeholder  ? manpage::HelperCheck::Unverified
                         : kind == HelperSignature::Incomplete ? manpage::HelperCheck::RefusesAll
                                                               : manpage::HelperCheck::Verified;
  std::string err;
  if (!base::WriteFile(output, manpage::ManPage(root, settings), &err)) return Fail(err);
  return 0;
}
