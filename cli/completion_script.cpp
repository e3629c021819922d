/*
 * Gathers the root's name and its further program names, without repeats, and passes them to the
 * script writer of the requested shell.
 */
#include "cli/completion_script.h"

#include <algorithm>

#include "cli/completion_shells.h"

namespace cli {

std::string CompletionScript(std::string_view shell, const Command& root, bool descriptions) {
  const std::string name(root.Name());
  std::vector<std::string> programs = {name};
  for (const std::string& program : root.Fields().programNames) {
    // The list starts with the root's name, so a program name equal to it is dropped here.
    if (std::find(programs.begin(), programs.end(), program) == programs.end()) {
      programs.push_back(program);
    }
  }
  if (shell == "bash") return BashCompletion(name, programs, descriptions);
  if (shell == "zsh") return ZshCompletion(name, programs, descriptions);
  if (shell == "fish") return FishCompletion(name, programs, descriptions);
  // Reached for "powershell" and for every name not tested above.
  return PowerShellCompletion(name, programs, descriptions);
}

}  // namespace cli
