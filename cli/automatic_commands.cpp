/*
 * Builds the commands a root gets beyond its own, tells whether a command is one of them, and
 * resets flags to their defaults. PrepareAutomaticCommands makes the set once and stores it on the
 * root, which then owns it; the other functions reach it through Automatic() and take null as not
 * yet made. The checks compare addresses, so a program's own command named help is not mistaken
 * for the automatic one.
 */
#include "cli/automatic_commands.h"

#include <algorithm>

#include "cli/completion/request.h"
#include "cli/completion/shell_commands.h"
#include "cli/help.h"

namespace cli {

namespace {

bool HasChildNamed(const Command& cmd, std::string_view name) {
  return std::any_of(cmd.Commands().begin(), cmd.Commands().end(), [name](const Command* child) {
    const std::vector<std::string>& aliases = child->Fields().aliases;
    return child->Name() == name || std::find(aliases.begin(), aliases.end(), name) != aliases.end();
  });
}

// A bool goes back to true only when its default text is exactly "true". The bound variables are
// overwritten, so a value the program stored in them before is lost.
void ResetSet(const FlagSet& set) {
  for (Flag* flag : set.All()) {
    flag->changed = false;
    if (flag->boolVar != nullptr) *flag->boolVar = flag->defaultText == "true";
    if (flag->stringVar != nullptr) *flag->stringVar = flag->defaultText;
  }
}

void ResetTree(const Command& cmd) {
  ResetSet(cmd.Flags());
  ResetSet(cmd.PersistentFlags());
  for (const Command* child : cmd.Commands()) ResetTree(*child);
}

}  // namespace

const AutomaticCommands& PrepareAutomaticCommands(Command& root) {
  if (root.automatic_) return *root.automatic_;
  auto automatic = std::make_unique<AutomaticCommands>();
  // A root without children takes every word as an argument: it gets
  // neither help nor completion.
  if (!root.Commands().empty()) {
    automatic->help = NewHelpCommand(root);
    root.AddCommand(automatic->help.get());
    // A child that already answers to this word, by name or by alias, keeps it; the automatic
    // completion and its shell commands then stay null.
    if (!HasChildNamed(root, "completion")) {
      NewCompletionCommands(root, automatic.get());
      root.AddCommand(automatic->completion.get());
    }
  }
  automatic->request = NewCompleteRequestCommand();
  root.AddUnlistedCommand(automatic->request.get());
  // Stored last, so Automatic() stays null until the whole set is made.
  root.automatic_ = std::move(automatic);
  return *root.automatic_;
}

bool IsAutomaticHelp(const Command& cmd) {
  const AutomaticCommands* automatic = cmd.Root().Automatic();
  return automatic != nullptr && automatic->help.get() == &cmd;
}

bool IsAutomaticCommand(const Command& cmd) {
  const AutomaticCommands* automatic = cmd.Root().Automatic();
  if (automatic == nullptr) return false;
  if (&cmd == automatic->help.get() || &cmd == automatic->completion.get() ||
      &cmd == automatic->request.get()) {
    return true;
  }
  return std::any_of(automatic->shells.begin(), automatic->shells.end(),
                     [&cmd](const std::unique_ptr<Command>& shell) { return shell.get() == &cmd; });
}

Command* CompletionRequestOf(const Command& root) {
  const AutomaticCommands* automatic = root.Automatic();
  return automatic != nullptr ? automatic->request.get() : nullptr;
}

void ResetFlags(Command& root) {
  ResetTree(root);
  // The request is not among the children, so ResetTree(root) does not reach it; help and
  // completion are children and are already reset by then.
  if (const AutomaticCommands* automatic = root.Automatic()) ResetTree(*automatic->request);
}

}  // namespace cli
