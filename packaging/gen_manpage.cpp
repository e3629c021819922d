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
#include "cli/automatic_commands.h"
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

struct Request {
  manpage::BuildFacts build{};
  std::string output{};
  bool list = false;
};

// False for a command line that is neither of the two forms.
bool ParseRequest(int argc, char** argv, Request* request) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    std::string* value = arg == "--version" ? &request->build.version
                         : arg == "--group" ? &request->build.installGroup
                         : arg == "--output" ? &request->output
                                             : nullptr;
    if (arg == "--list-commands") {
      request->list = true;
    } else if (value != nullptr && i + 1 < argc) {
      *value = argv[++i];
    } else {
      return false;
    }
  }
  const manpage::BuildFacts& s = request->build;
  return request->list || (!s.version.empty() && !s.installGroup.empty() && !request->output.empty());
}

int ListCommands(cli::Command& root) {
  std::string lines;
  for (const manpage::DocumentedCommand& cmd : manpage::DocumentedCommands(root, PROGRAM_FILE_NAME)) {
    lines += cmd.commandLine + "\n";
  }
  int werr = 0;
  if (!base::WriteAll(STDOUT_FILENO, lines, &werr)) {
    return Fail("write standard output: " + base::ErrnoText(werr));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Request request;
  request.build.program = PROGRAM_FILE_NAME;
  if (!ParseRequest(argc, argv, &request)) {
    int ignored = 0;
    base::WriteAll(STDERR_FILENO, USAGE, &ignored);
    return 2;
  }
  cli::Command& root = commands::BuildTree();
  cli::PrepareAutomaticCommands(root);
  if (request.list) return ListCommands(root);

  const commands::Settings built = commands::BuiltInSettings();
  request.build.trustedPath = built.trustedPath;
  // What the page says of the helper check follows this copy's built-in
  // signature, classified as the tool itself classifies it.
  request.build.helperSignature = commands::ClassifyHelperSignature(built.helperSignHex, built.publicKey);
  std::string err;
  if (!base::WriteFile(request.output, manpage::ManPage(root, request.build), &err)) {
    return Fail(err);
  }
  return 0;
}
