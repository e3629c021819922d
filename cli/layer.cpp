/*
 * Works on the private state of commands: the automatic commands kept at the root, the order of
 * children and the value behind --help. DefineHelpFlag must run before the flags are parsed and
 * HelpRequested after.
 */
#include "cli/layer.h"

#include <algorithm>

namespace cli {

AutomaticCommands& Layer::Automatic(Command& root) {
  if (!root.automatic_) root.automatic_ = std::make_unique<AutomaticCommands>();
  return *root.automatic_;
}

bool Layer::IsAutomaticHelp(const Command& cmd) {
  // The automatic commands are stored at the root, so climb there first. The test is by address:
  // another command that is merely named help does not match.
  const Command* root = &cmd;
  while (root->parent_ != nullptr) root = root->parent_;
  return root->automatic_ && root->automatic_->help.get() == &cmd;
}

const std::vector<Command*>& Layer::SortedCommands(Command& cmd) {
  if (!cmd.childrenSorted_) {
    // A stable sort keeps children of equal name in their existing order.
    std::stable_sort(cmd.children_.begin(), cmd.children_.end(),
                     [](const Command* a, const Command* b) { return a->Name() < b->Name(); });
    cmd.childrenSorted_ = true;
  }
  return cmd.children_;
}

void Layer::DefineHelpFlag(Command& cmd) {
  const FlagSet& merged = cmd.MergedFlags();
  if (merged.Lookup("help") != nullptr) return;
  // A command that already uses -h for something else keeps it.
  const char shorthand = merged.FindShorthand('h') == nullptr ? 'h' : 0;
  cmd.flags_.DefineBool(&cmd.helpFlag_, "help", shorthand, false,
                      "help for " + std::string(cmd.Name()));
  cmd.MergedFlags();
}

bool Layer::HelpRequested(Command& cmd) {
  const Flag* help = cmd.MergedFlags().Lookup("help");
  return help != nullptr && help->kind == FlagKind::Bool && help->boolVar != nullptr &&
         *help->boolVar;
}

}  // namespace cli
