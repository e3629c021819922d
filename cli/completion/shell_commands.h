// The automatic `completion` group: one command per shell, each writing that
// shell's completion script.
#pragma once

#include "cli/automatic_commands.h"

namespace cli {

// Creates the group and one command per shell of the table in `automatic`,
// texts naming `root`; the caller attaches the group.
void NewCompletionCommands(const Command& root, AutomaticCommands* automatic);

}  // namespace cli
