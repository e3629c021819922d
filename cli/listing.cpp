/*
 * Decides which children are shown and turns them into completion candidates. ListedCommands
 * filters the sorted children through IsAvailable, and ChildCandidates narrows such a list by
 * prefix.
 */
#include "cli/listing.h"

#include <algorithm>

#include "cli/automatic_commands.h"

namespace cli {

bool IsAvailable(const Command& cmd) {
  if (cmd.Fields().hidden || IsAutomaticHelp(cmd)) return false;
  if (cmd.Runnable()) return true;
  const std::vector<Command*>& children = cmd.Commands();
  // A group that does not run counts through its descendants: one whose children are all hidden is
  // itself unavailable.
  return std::any_of(children.begin(), children.end(),
                     [](const Command* child) { return IsAvailable(*child); });
}

std::vector<Command*> ListedCommands(const Command& cmd) {
  std::vector<Command*> listed;
  for (Command* child : cmd.SortedCommands()) {
    // IsAvailable rejects the automatic help command, so it has to be let in separately.
    if (IsAutomaticHelp(*child) || IsAvailable(*child)) listed.push_back(child);
  }
  return listed;
}

std::vector<std::string> ChildCandidates(const std::vector<Command*>& listed, std::string_view prefix) {
  std::vector<std::string> candidates;
  for (const Command* child : listed) {
    if (child->Name().starts_with(prefix)) {
      candidates.push_back(std::string(child->Name()) + "\t" + child->Fields().shortDesc);
    }
  }
  return candidates;
}

}  // namespace cli
