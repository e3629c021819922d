/*
 * Builds the `completion` group with one child for each row of the shell table and leaves group,
 * children and flag variables in the caller's AutomaticCommands. Running a child looks up the root
 * at that moment, has CompletionScript make the text for its shell and writes it to the call's
 * output.
 */
#include "cli/completion/shell_commands.h"

#include "cli/completion/shells.h"
#include "cli/quote.h"

namespace cli {

namespace {

// The shell commands take no words of their own.
bool NoArgs(Command& cmd, const Args& args, std::string* err) {
  if (args.empty()) return true;
  *err = "unknown command " + Quote(args[0]) + " for " + Quote(cmd.CommandPath());
  return false;
}

Completions CompleteNothing(Command&, const Args&, std::string_view) {
  // Without this directive the shell scripts may fall back to file names when there is no
  // candidate.
  return {.directive = SHELL_COMP_DIRECTIVE_NO_FILE_COMP};
}

// `completion <shell>`: writes the shell's script, with descriptions unless
// --no-descriptions is given.
std::unique_ptr<Command> NewShellCommand(const CompletionShell& shell, const std::string& rootName,
                                         bool* noDescriptions) {
  auto cmd = std::make_unique<Command>(CommandFields{
      .use = std::string(shell.name),
      .shortDesc = "generate the autocompletion script for " + std::string(shell.name),
      .longDesc = shell.loadingHelp(rootName),
      .args = NoArgs,
      .hideFlagsInUsage = shell.hideFlagsInUsage,
      .complete = CompleteNothing,
      .runWithOutput = [&shell, noDescriptions](const Call& call, std::string* err) {
        // The captured row lives in a static table, but noDescriptions points into
        // AutomaticCommands, which must stay in place while the command can run. It is read here,
        // after parsing has set it. A failed write becomes the command's own failure.
        return call.io.out->Write(CompletionScript(shell.name, call.cmd.Root(), !*noDescriptions), err);
      },
  });
  cmd->Flags().DefineBool(noDescriptions, "no-descriptions", false, "disable completion descriptions");
  return cmd;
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
  // One index ties together the table row, the command slot and the flag variable. AddCommand gets
  // a plain pointer, so the slot remains the owner.
  for (std::size_t i = 0; i < COMPLETION_SHELL_COUNT; ++i) {
    automatic->shells[i] = NewShellCommand(CompletionShells()[i], name, &automatic->noDescriptions[i]);
    automatic->completion->AddCommand(automatic->shells[i].get());
  }
}

}  // namespace cli
