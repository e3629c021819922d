// Help and usage texts, and the automatic help command.
#pragma once

#include <memory>
#include <string>

#include "cli/command.h"

namespace cli {

// The description, then the usage text for a command that runs or has
// children. `helpFlag` is the command's automatic help flag when it has one
// (see cli/help_flag.h); it is listed with the command's own flags.
std::string HelpText(const Command& cmd, Flag* helpFlag);
// The usage sections; ends with a line break.
std::string UsageText(const Command& cmd, Flag* helpFlag);
// One line per flag that is not hidden, sorted by long name, descriptions
// starting in a common column.
std::string FlagTable(const FlagSet& set);

// The automatic "help [command]" command of `root`.
std::unique_ptr<Command> NewHelpCommand(const Command& root);

}  // namespace cli
