// The commands the layer adds to a root at its first execution: help, the
// completion group with one command per shell, and the hidden completion
// request that the shell scripts run.
#pragma once

#include <array>
#include <memory>

#include "cli/command.h"
#include "cli/completion/shells.h"

namespace cli {

struct AutomaticCommands {
  std::unique_ptr<Command> help;        // listed, when the root has children
  std::unique_ptr<Command> completion;  // listed, unless the root has its own
  std::array<std::unique_ptr<Command>, COMPLETION_SHELL_COUNT> shells;  // as CompletionShells()
  std::array<bool, COMPLETION_SHELL_COUNT> noDescriptions{};  // each shell's --no-descriptions
  // Not listed: lookup finds it only as the first command word of a line.
  std::unique_ptr<Command> request;
};

// The root's automatic commands, made and attached on the first call.
const AutomaticCommands& PrepareAutomaticCommands(Command& root);

bool IsAutomaticHelp(const Command& cmd);

// True for a command the layer added to its root (help, the completion
// group and its shell commands, the completion request), false for the
// tree's own commands.
bool IsAutomaticCommand(const Command& cmd);

// The root's completion request; null before its first execution.
Command* CompletionRequestOf(const Command& root);

// Every flag of the tree, the automatic commands' too, back to its default
// and not given, as a fresh process has them.
void ResetFlags(Command& root);

}  // namespace cli
