// Completion debug lines for the file that BASH_COMP_DEBUG_FILE names,
// written with the rights of the user who started the tool.
#pragma once

#include <string_view>

namespace cmd {

// Records the caller's real user and group ids. Called before the privilege
// step, which makes every id 0.
void RememberCaller();

// Appends `line` to the file named by BASH_COMP_DEBUG_FILE, if set and if the
// caller may open it for appending; otherwise does nothing.
void AppendCompletionDebugLine(std::string_view line);

}  // namespace cmd
