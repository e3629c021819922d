// Which children a command shows in listings, suggestions and completions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"

namespace cli {

// Not hidden, not the automatic help command, and either runnable or the
// parent of an available child: what a mistyped name is compared with.
bool IsAvailable(const Command& cmd);

// The children help lists and completion offers, sorted by name: the
// available ones and the automatic help command.
std::vector<Command*> ListedCommands(const Command& cmd);

// Those of `listed` whose names begin with `prefix`, each as a completion
// candidate: its name, a tab and its short description.
std::vector<std::string> ChildCandidates(const std::vector<Command*>& listed, std::string_view prefix);

}  // namespace cli
