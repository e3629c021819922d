// The completion script that `completion <shell>` writes.
#pragma once

#include <string>
#include <string_view>

#include "cli/command.h"

namespace cli {

// The script for `shell` ("bash", "zsh", "fish" or "powershell") that
// completes the command named like `root`. It asks the program for candidates
// with __complete, or with __completeNoDesc when `descriptions` is false.
std::string CompletionScript(std::string_view shell, const Command& root, bool descriptions);

}  // namespace cli
