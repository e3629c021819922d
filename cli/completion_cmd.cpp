/*
 * Creates the `completion` group and a command for each of four shells, and stores them in the
 * caller's AutomaticCommands. A shell command's run step reads its --no-descriptions variable,
 * asks CompletionScript for the text and writes it to the output of the running command. The
 * commands keep pointers into AutomaticCommands, so that object has to stay in place for as long
 * as they can run.
 */
#include "cli/completion_cmd.h"

#include "cli/completion_script.h"

namespace cli {

namespace {

// A name's position also selects its slot in shells and noDescriptions, so both need room for four
// entries. The names serve as command words and as the keys that ShellLongDesc and
// CompletionScript compare.
constexpr std::array<std::string_view, 4> SHELLS = {"bash", "zsh", "fish", "powershell"};

// The shell commands take no words of their own.
bool NoArgs(Command& cmd, const Args& args, std::string* err) {
  // On failure the first extra word alone is named, even if several were given.
  if (args.empty()) return true;
  *err = "unknown command " + Quote(args[0]) + " for " + Quote(cmd.CommandPath());
  return false;
}

// Returns no candidates, and the directive keeps the shell from offering file names in their
// place.
Completions CompleteNothing(Command&, const Args&, std::string_view) {
  return {.directive = SHELL_COMP_DIRECTIVE_NO_FILE_COMP};
}

// The last return has no test of its own, so a shell added to SHELLS without a branch here would
// get the powershell text.
std::string ShellLongDesc(std::string_view shell, const std::string& name) {
  if (shell == "bash") {
    return "\nGenerate the autocompletion script for the bash shell.\n\n"
           "The script needs the 'bash-completion' package; if it is missing, install it\n"
           "with the package manager of your operating system.\n\n"
           "To load the completions into the running shell:\n\n"
           "\tsource <(" + name + " completion bash)\n\n"
           "To load them into every new shell, write the script once:\n\n"
           "Linux:\n\n"
           "\t" + name + " completion bash > /etc/bash_completion.d/" + name + "\n\n"
           "MacOS:\n\n"
           "\t" + name + " completion bash > /usr/local/etc/bash_completion.d/" + name + "\n\n"
           "Start a new shell for the change to take effect.\n";
  }
  // The "_" before the name in these paths is what lets compinit find the file and what the zsh
  // script expects when it is autoloaded.
  if (shell == "zsh") {
    return "\nGenerate the autocompletion script for the zsh shell.\n\n"
           "If shell completion is not enabled yet, add this line to ~/.zshrc once:\n\n"
           "\tautoload -U compinit; compinit\n\n"
           "To load the completions into every new shell, write the script once:\n\n"
           "Linux:\n\n"
           "\t" + name + " completion zsh > \"${fpath[1]}/_" + name + "\"\n\n"
           "macOS:\n\n"
           "\t" + name + " completion zsh > /usr/local/share/zsh/site-functions/_" + name + "\n\n"
           "Start a new shell for the change to take effect.\n";
  }
  if (shell == "fish") {
    return "\nGenerate the autocompletion script for the fish shell.\n\n"
           "To load the completions into the running shell:\n\n"
           "\t" + name + " completion fish | source\n\n"
           "To load them into every new shell, write the script once:\n\n"
           "\t" + name + " completion fish > ~/.config/fish/completions/" + name + ".fish\n\n"
           "Start a new shell for the change to take effect.\n";
  }
  return "\nGenerate the autocompletion script for powershell.\n\n"
         "To load the completions into the running shell:\n\n"
         "\t" + name + " completion powershell | Out-String | Invoke-Expression\n\n"
         "To load them into every new shell, add the output of the command above\n"
         "to your powershell profile.\n";
}

}  // namespace

void NewCompletionCommands(const Command& root, AutomaticCommands* automatic) {
  const std::string name(root.Name());
  automatic->completion = std::make_unique<Command>(CommandFields{
      .use = "completion",
      .shortDesc = "generate the autocompletion script for the specified shell",
      .longDesc = "\nGenerate the autocompletion script for " + name +
                  " for the specified shell.\n"
                  "See each sub-command's help for details on how to use the generated script.\n",
      .args = NoArgs,
      .complete = CompleteNothing,
  });
  for (std::size_t i = 0; i < SHELLS.size(); ++i) {
    const std::string_view shell = SHELLS[i];
    // A pointer and not the value, because the flag is parsed long after this loop has run; a copy
    // taken here would miss what the user typed.
    const bool* noDescriptions = &automatic->noDescriptions[i];
    automatic->shells[i] = std::make_unique<Command>(CommandFields{
        .use = std::string(shell),
        .shortDesc = "generate the autocompletion script for " + std::string(shell),
        .longDesc = ShellLongDesc(shell, name),
        .run = [shell, noDescriptions](Command& cmd, const Args&, std::string* err) {
          const IO& io = cmd.Io();
          // With no output to write to, the command succeeds without building the script.
          if (io.out == nullptr) return true;
          // The root is looked up when the command runs, and the result of the write is the result
          // of the command, with err filled by the sink.
          return io.out->Write(CompletionScript(shell, cmd.Root(), !*noDescriptions), err);
        },
        .args = NoArgs,
        .hideFlagsInUsage = shell == "bash",
        .complete = CompleteNothing,
    });
    Command& shellCmd = *automatic->shells[i];
    // The default is false, so descriptions are on unless the flag is given.
    shellCmd.Flags().DefineBool(&automatic->noDescriptions[i], "no-descriptions", false,
                             "disable completion descriptions");
    // The group is handed a plain pointer; the unique_ptr in automatic->shells remains the owner.
    automatic->completion->AddCommand(&shellCmd);
  }
}

}  // namespace cli
