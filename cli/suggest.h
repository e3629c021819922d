// Suggestions for a mistyped command name at the root.
#pragma once

#include <string>
#include <string_view>

#include "cli/command.h"

namespace cli {

// "\n\nDid you mean this?\n" and one "\t<name>\n" per available child of the
// root whose name is within two edits of the word or begins with it, both
// compared in lower case; empty when none is.
std::string SuggestionText(const Command& root, std::string_view typed);

}  // namespace cli
