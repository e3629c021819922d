// The layer's own view of a command: state that definitions never touch,
// kept private to Command and reached only through here.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "cli/command.h"

namespace cli {

// The commands the layer adds to a root, owned by that root.
struct AutomaticCommands {
  std::unique_ptr<Command> help;
  std::unique_ptr<Command> completion;
  std::array<std::unique_ptr<Command>, 4> shells;
  std::array<bool, 4> noDescriptions{};  // each shell's --no-descriptions
  std::unique_ptr<Command> complete;
};

class Layer {
 public:
  // The root's automatic commands, none of them created yet on first use.
  static AutomaticCommands& Automatic(Command& root);
  static bool IsAutomaticHelp(const Command& cmd);

  // The children sorted by name in place, the first time they are listed.
  static const std::vector<Command*>& SortedCommands(Command& cmd);
  static std::size_t LongestChildName(const Command& cmd) { return cmd.commandsMaxNameLen_; }

  // Defines "help"/"h" on the command's own set unless its merged set
  // already has a flag named help.
  static void DefineHelpFlag(Command& cmd);
  static bool HelpRequested(Command& cmd);

  static void SetMatchedName(Command& cmd, std::string name) { cmd.matchedName_ = std::move(name); }
  static const std::string& MatchedName(const Command& cmd) { return cmd.matchedName_; }
  static void SetIo(Command& root, const IO* io) { root.io_ = io; }
};

}  // namespace cli
