#include "cli/command.h"

#include <algorithm>

#include "cli/layer.h"

namespace cli {

Command::Command(CommandFields fields) : fields_(std::move(fields)) {}

Command::~Command() = default;

void Command::AddCommand(Command* child) {
  if (child == nullptr || child == this) return;
  child->parent_ = this;
  children_.push_back(child);
  childrenSorted_ = false;
  commandsMaxNameLen_ = std::max(commandsMaxNameLen_, child->Name().size());
}

void Command::RemoveCommand(Command* child) {
  const auto removed = std::remove(children_.begin(), children_.end(), child);
  if (removed == children_.end()) return;
  children_.erase(removed, children_.end());
  child->parent_ = nullptr;
  commandsMaxNameLen_ = 0;
  for (const Command* c : children_) commandsMaxNameLen_ = std::max(commandsMaxNameLen_, c->Name().size());
}

std::string_view Command::Name() const {
  const std::string_view use = fields_.use;
  return use.substr(0, use.find(' '));
}

std::string Command::CommandPath() const {
  if (parent_ == nullptr) return std::string(Name());
  return parent_->CommandPath() + " " + std::string(Name());
}

Command& Command::Root() {
  Command* root = this;
  while (root->parent_ != nullptr) root = root->parent_;
  return *root;
}

FlagSet& Command::InheritedFlags() {
  inheritedFlags_.Clear();
  for (const Command* p = parent_; p != nullptr; p = p->parent_) {
    for (Flag* flag : p->persistentFlags_.All()) inheritedFlags_.AddFlag(flag);
  }
  return inheritedFlags_;
}

FlagSet& Command::MergedFlags() {
  InheritedFlags();
  mergedFlags_.Clear();
  for (const FlagSet* set : {&flags_, &persistentFlags_, &inheritedFlags_}) {
    for (Flag* flag : set->All()) mergedFlags_.AddFlag(flag);
  }
  return mergedFlags_;
}

FlagSet Command::LocalFlags() {
  const FlagSet& inherited = InheritedFlags();
  MergedFlags();
  FlagSet local;
  for (const FlagSet* set : {&mergedFlags_, &persistentFlags_}) {
    for (Flag* flag : set->All()) {
      if (inherited.Lookup(flag->name) == nullptr) local.AddFlag(flag);
    }
  }
  return local;
}

FlagSet Command::GlobalFlags() {
  const FlagSet local = LocalFlags();
  FlagSet global;
  for (Flag* flag : inheritedFlags_.All()) {
    if (local.Lookup(flag->name) == nullptr) global.AddFlag(flag);
  }
  return global;
}

}  // namespace cli
