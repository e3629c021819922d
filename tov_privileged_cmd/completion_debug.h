// Completion debug lines for the file that BASH_COMP_DEBUG_FILE names,
// written with the rights of the user who started the tool.
#pragma once

#include <string_view>

namespace commands {

// Appends `line` to the file named by BASH_COMP_DEBUG_FILE, if set, if the
// caller may open it for appending; otherwise, or when the write would
// block, does nothing.
void AppendCompletionDebugLine(std::string_view line);

}  // namespace commands
