// Which children a command shows in listings, suggestions and completions.
#pragma once

#include "cli/command.h"

namespace cli {

// Not hidden, not the automatic help command, and either runnable or the
// parent of an available child.
bool IsAvailable(const Command& cmd);
// Available, or the automatic help command.
bool IsListable(const Command& cmd);
bool HasListableChild(const Command& cmd);

}  // namespace cli
