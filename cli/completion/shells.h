// The shells that completion scripts are written for, in one table that the
// completion command and the script writers both read.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"

namespace cli {

struct CompletionShell {
  std::string_view name;  // as `completion <name>` takes it
  // The script that completes the root named `name` under each of `programs`.
  std::string (*script)(std::string_view name, const std::vector<std::string>& programs,
                        bool descriptions);
  std::string (*loadingHelp)(const std::string& rootName);  // `completion <name> --help`
  // The bash command's usage line has always been printed without
  // "[flags]"; scripts and documents that quote it rely on that.
  bool hideFlagsInUsage;
};

inline constexpr std::size_t COMPLETION_SHELL_COUNT = 4;

// bash, zsh, fish and powershell, in the order their commands are made.
const std::array<CompletionShell, COMPLETION_SHELL_COUNT>& CompletionShells();

// The script for `shell` ("bash", "zsh", "fish" or "powershell"; any other
// name gets the PowerShell one) that completes the command named like `root`
// and the program names of its fields. It asks the program for candidates
// with __complete, or with __completeNoDesc when `descriptions` is false.
std::string CompletionScript(std::string_view shell, const Command& root, bool descriptions);

}  // namespace cli
