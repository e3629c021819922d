/*
 * Holds the command tree and derives names, paths and flag sets from it. AddCommand links parent
 * and child both ways, while AddUnlistedCommand sets only the upward link. Root, CommandPath and
 * InheritedFlags climb the parent pointers, so they work for an unlisted command too, whereas
 * SortedCommands and LongestChildName see listed children only.
 */
#include "cli/command.h"

#include <algorithm>

#include "cli/automatic_commands.h"

namespace cli {

namespace {

void AddAll(FlagSet* to, const FlagSet& from) {
  for (Flag* flag : from.All()) to->AddFlag(flag);
}

}  // namespace

Command::Command(CommandFields fields) : fields_(std::move(fields)) {}

// Defined here because destroying automatic_ needs the full AutomaticCommands type, which the
// class's header only declares.
Command::~Command() = default;

void Command::AddCommand(Command* child) {
  // A command that is its own parent would make Root() loop for ever. The list holds plain
  // pointers and deletes nothing, so a child must live as long as the tree is used.
  if (child == nullptr || child == this) return;
  child->parent_ = this;
  children_.push_back(child);
}

void Command::AddUnlistedCommand(Command* child) {
  if (child == nullptr || child == this) return;
  child->parent_ = this;
}

// The view points into fields_.use and lasts no longer than that text. A use text of "greet NAME"
// gives "greet"; one without a space is returned whole.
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

FlagSet Command::InheritedFlags() const {
  FlagSet inherited;
  for (const Command* p = parent_; p != nullptr; p = p->parent_) AddAll(&inherited, p->persistentFlags_);
  return inherited;
}

FlagSet Command::MergedFlags() const {
  FlagSet merged;
  AddAll(&merged, flags_);
  AddAll(&merged, persistentFlags_);
  AddAll(&merged, InheritedFlags());
  return merged;
}

// The name decides: a flag is local only if no ancestor has a persistent flag of that name. With
// verbose persistent on the parent and defined again here, it is left out of this set, and
// GlobalFlags lists the parent's.
FlagSet Command::LocalFlags() const {
  const FlagSet inherited = InheritedFlags();
  const FlagSet merged = MergedFlags();
  FlagSet local;
  for (const FlagSet* set : {&merged, &persistentFlags_}) {
    for (Flag* flag : set->All()) {
      if (inherited.Lookup(flag->name) == nullptr) local.AddFlag(flag);
    }
  }
  return local;
}

FlagSet Command::GlobalFlags() const {
  const FlagSet local = LocalFlags();
  const FlagSet inherited = InheritedFlags();
  FlagSet global;
  for (Flag* flag : inherited.All()) {
    if (local.Lookup(flag->name) == nullptr) global.AddFlag(flag);
  }
  return global;
}

}  // namespace cli
