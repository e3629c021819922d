/*
 * Keeps the table of shells and picks from it the writer that turns a root command into its
 * completion script.
 */
#include "cli/completion/shells.h"

#include <algorithm>

#include "cli/completion/scripts.h"

namespace cli {

const std::array<CompletionShell, COMPLETION_SHELL_COUNT>& CompletionShells() {
  // Built on the first call. PowerShell has to stay the last row, because CompletionScript falls
  // back to back() for a name it does not find.
  static const std::array<CompletionShell, COMPLETION_SHELL_COUNT> SHELLS = {{
      {"bash", BashCompletion, BashLoadingHelp, true},
      {"zsh", ZshCompletion, ZshLoadingHelp, false},
      {"fish", FishCompletion, FishLoadingHelp, false},
      {"powershell", PowerShellCompletion, PowerShellLoadingHelp, false},
  }};
  return SHELLS;
}

std::string CompletionScript(std::string_view shell, const Command& root, bool descriptions) {
  const std::string name(root.Name());
  std::vector<std::string> programs = {name};
  for (const std::string& program : root.Fields().programNames) {
    // Keeps first-seen order with the root's name in front: root "demo" with program names "demo"
    // and "d" gives demo, d.
    if (std::find(programs.begin(), programs.end(), program) == programs.end()) {
      programs.push_back(program);
    }
  }
  const auto& shells = CompletionShells();
  const auto found = std::find_if(shells.begin(), shells.end(),
                                  [shell](const CompletionShell& s) { return s.name == shell; });
  return (found != shells.end() ? *found : shells.back()).script(name, programs, descriptions);
}

}  // namespace cli
