#include "cli/listing.h"

#include <algorithm>

#include "cli/automatic_commands.h"

namespace cli {

bool IsAvailable(const Command& cmd) {
  if (cmd.Fields().hidden || IsAutomaticHelp(cmd)) return false;
  if (cmd.Runnable()) return true;
  const std::vector<Command*>& children = cmd.Commands();
  return std::any_of(children.begin(), children.end(),
                     [](const Command* child) { return IsAvailable(*child); });
}

bool IsListable(const Command& cmd) { return IsAutomaticHelp(cmd) || IsAvailable(cmd); }

bool HasListableChild(const Command& cmd) {
  const std::vector<Command*>& children = cmd.Commands();
  return std::any_of(children.begin(), children.end(),
                     [](const Command* child) { return IsListable(*child); });
}

}  // namespace cli
