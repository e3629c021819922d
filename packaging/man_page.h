// The manual page tov_privileged_cmd(1), written from the command tree that
// the tool itself runs, so its commands and flags cannot drift from --help.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"

namespace manpage {

// How this build treats the helper script: its signature and key are either
// both placeholders (run unverified), one of them is (every script refused),
// or both are real.
enum class HelperCheck { Unverified, RefusesAll, Verified };

// What the page says about one build of the tool.
struct Settings {
  std::string program;       // the installed file name
  std::string version;       // the project's version
  std::string installGroup;  // the group that may run the set-user-id tool
  std::string trustedPath;   // the search path compiled into the tool
  HelperCheck helperCheck = HelperCheck::Verified;
};

// Attaches the layer's automatic commands (help, completion) as an
// invocation does, by asking for the root's help into a buffer. Nothing runs:
// help is printed before any run operation or the privilege step.
void PrepareTree(cli::Command& root);

// The commands help lists, depth first, children sorted by name.
std::vector<cli::Command*> DocumentedCommands(cli::Command& root);

// "tov_privileged_cmd files stat": the command's path below the root, after
// the program's file name.
std::string InvocationPath(const cli::Command& cmd, std::string_view program);

// The COMMANDS and OPTIONS sections.
std::string CommandsSection(cli::Command& root, std::string_view program);
std::string OptionsSection(cli::Command& root);

// The whole page, roff with man(7) macros.
std::string ManPage(cli::Command& root, const Settings& settings);

}  // namespace manpage
