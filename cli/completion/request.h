// The hidden completion request that the shell scripts run:
//   <root> __complete <words typed after the program name...> <partial word>
#pragma once

#include <memory>
#include <string>

#include "cli/command.h"

namespace cli {

inline constexpr std::string_view COMPLETE_REQUEST = "__complete";
inline constexpr std::string_view COMPLETE_REQUEST_NO_DESC = "__completeNoDesc";

std::unique_ptr<Command> NewCompleteRequestCommand();

// The names of the directive's bits, as the request reports them.
std::string DirectiveText(ShellCompDirective directive);

}  // namespace cli
