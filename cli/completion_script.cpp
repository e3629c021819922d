#include "cli/completion_script.h"

namespace cli {

// A placeholder until the real scripts land: it names the shell, the command
// it completes and the request it would make.
std::string CompletionScript(std::string_view shell, const Command& root, bool descriptions) {
  std::string script = "# ";
  script += shell;
  script += " completion for ";
  script += root.Name();
  script += ": candidates from '";
  script += root.Name();
  script += descriptions ? " __complete'\n" : " __completeNoDesc'\n";
  return script;
}

}  // namespace cli
