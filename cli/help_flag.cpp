/*
 * Gives a command a boolean help flag for one run. The flag joins copies of the command's flag
 * sets, and its value is read back by name after parsing.
 */
#include "cli/help_flag.h"

namespace cli {

// flag_ points at value_ inside the same object, so the object must stay alive while a set holding
// the flag is parsed or read.
AutomaticHelpFlag::AutomaticHelpFlag(const Command& cmd) {
  const FlagSet& merged = cmd.MergedFlags();
  if (merged.Lookup("help") != nullptr) return;
  // A command that already uses -h for something else keeps it.
  flag_ = {.name = "help",
           .shorthand = merged.FindShorthand('h') == nullptr ? 'h' : '\0',
           .usage = "help for " + std::string(cmd.Name()),
           .kind = FlagKind::Bool,
           .defaultText = "false",
           .impliedValue = "true",
           .boolVar = &value_};
  defined_ = true;
}

FlagSet FlagsWithHelp(const Command& cmd, Flag* help) {
  // A copy, so the command's own sets never gain the flag.
  FlagSet flags = cmd.MergedFlags();
  flags.AddFlag(help);
  return flags;
}

FlagSet LocalFlagsWithHelp(const Command& cmd, Flag* help) {
  FlagSet local = cmd.LocalFlags();
  local.AddFlag(help);
  return local;
}

bool HelpRequested(const FlagSet& flags) {
  const Flag* help = flags.Lookup("help");
  return help != nullptr && help->kind == FlagKind::Bool && help->boolVar != nullptr &&
         *help->boolVar;
}

}  // namespace cli
