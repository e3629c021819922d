// The automatic `completion` group: one command per shell, each writing that
// shell's completion script.
#pragma once

#include "cli/layer.h"

namespace cli {

// Creates the group and its four shell commands in `automatic`, texts naming
// `root`; the caller attaches the group.
void NewCompletionCommands(const Command& root, AutomaticCommands* automatic);

}  // namespace cli
