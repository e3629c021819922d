#include "cli/command.h"

#include <algorithm>

#include "cli/automatic_commands.h"

namespace cli {

namespace {

// Grows whenever a command is attached or detached anywhere: a parent's
// persistent flags reach its descendants' views.
std::uint64_t treeChanges = 0;

}  // namespace

Command::Command(CommandFields fields) : fields_(std::move(fields)) {}

Command::~Command() = default;

void Command::AddCommand(Command* child) {
  if (child == nullptr || child == this) return;
  child->parent_ = this;
  children_.push_back(child);
  ++treeChanges;
}

void Command::AddUnlistedCommand(Command* child) {
  if (child == nullptr || child == this) return;
  child->parent_ = this;
  ++treeChanges;
}

void Command::RemoveCommand(Command* child) {
  const auto removed = std::remove(children_.begin(), children_.end(), child);
  if (removed == children_.end()) return;
  children_.erase(removed, children_.end());
  child->parent_ = nullptr;
  ++treeChanges;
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

const Command& Command::Root() const {
  const Command* root = this;
  while (root->parent_ != nullptr) root = root->parent_;
  return *root;
}

std::vector<Command*> Command::SortedCommands() const {
  std::vector<Command*> sorted = children_;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Command* a, const Command* b) { return a->Name() < b->Name(); });
  return sorted;
}

std::size_t Command::LongestChildName() const {
  std::size_t longest = 0;
  for (const Command* child : children_) longest = std::max(longest, child->Name().size());
  return longest;
}

// While the tree keeps its shape, the sets are the same ones and each
// version only grows: an equal sum means no set changed.
std::uint64_t Command::FlagVersions() const {
  std::uint64_t sum = flags_.Version();
  for (const Command* c = this; c != nullptr; c = c->parent_) sum += c->persistentFlags_.Version();
  return sum;
}

void Command::RefreshViews() const {
  const std::uint64_t versions = FlagVersions();
  if (viewsReady_ && viewsTreeChanges_ == treeChanges && viewsFlagVersions_ == versions) return;
  inheritedFlags_.Clear();
  for (const Command* p = parent_; p != nullptr; p = p->parent_) {
    for (Flag* flag : p->persistentFlags_.All()) inheritedFlags_.AddFlag(flag);
  }
  mergedFlags_.Clear();
  for (const FlagSet* set : {&flags_, &persistentFlags_, static_cast<const FlagSet*>(&inheritedFlags_)}) {
    for (Flag* flag : set->All()) mergedFlags_.AddFlag(flag);
  }
  viewsTreeChanges_ = treeChanges;
  viewsFlagVersions_ = versions;
  viewsReady_ = true;
}

const FlagSet& Command::InheritedFlags() const {
  RefreshViews();
  return inheritedFlags_;
}

const FlagSet& Command::MergedFlags() const {
  RefreshViews();
  return mergedFlags_;
}

FlagSet Command::LocalFlags() const {
  const FlagSet& inherited = InheritedFlags();
  FlagSet local;
  for (const FlagSet* set : {&MergedFlags(), &persistentFlags_}) {
    for (Flag* flag : set->All()) {
      if (inherited.Lookup(flag->name) == nullptr) local.AddFlag(flag);
    }
  }
  return local;
}

FlagSet Command::GlobalFlags() const {
  const FlagSet local = LocalFlags();
  FlagSet global;
  for (Flag* flag : InheritedFlags().All()) {
    if (local.Lookup(flag->name) == nullptr) global.AddFlag(flag);
  }
  return global;
}

}  // namespace cli
