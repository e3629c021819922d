// The automatic help flag: a command that runs gets "--help" (with "-h"
// unless it already uses that letter), for that run only. Commands passed
// over on the way to it, and commands being completed, do not have it: there
// "-h" is an unknown flag, which decides where lookup stops and what a
// completion request offers.
#pragma once

#include "cli/command.h"

namespace cli {

class AutomaticHelpFlag {
 public:
  // None when the command's flags already have one named help.
  explicit AutomaticHelpFlag(const Command& cmd);
  AutomaticHelpFlag(const AutomaticHelpFlag&) = delete;
  AutomaticHelpFlag& operator=(const AutomaticHelpFlag&) = delete;

  Flag* Get() { return defined_ ? &flag_ : nullptr; }

 private:
  bool value_ = false;
  Flag flag_;
  bool defined_ = false;
};

// The command's merged flags and, if there is one, its help flag.
FlagSet FlagsWithHelp(const Command& cmd, Flag* help);
// The command's local view and, if there is one, its help flag.
FlagSet LocalFlagsWithHelp(const Command& cmd, Flag* help);

// True when the flag of `flags` named help, automatic or the command's own,
// is a boolean that was set to true.
bool HelpRequested(const FlagSet& flags);

}  // namespace cli
