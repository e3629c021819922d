/*
 * Answers the hidden request that the completion scripts send. RunCompleteRequest gets the
 * candidates from CompletionsFor, and AnswerText lays them out for standard output, ending in the
 * directive line the scripts look for. Standard error carries the readable side: the reason for a
 * failure and the names of the directive's bits.
 */
#include "cli/completion/request.h"

#include <array>

#include "base/trim.h"
#include "cli/completion/candidates.h"
#include "cli/text.h"

namespace cli {

namespace {

// The first value above the known bits 1, 2, 4, 8 and 16. It has to double for each name added to
// NAMES.
constexpr ShellCompDirective DIRECTIVE_LIMIT = 32;

// One line per candidate, cut to its value without descriptions, then
// ":<directive>".
std::string AnswerText(const Completions& result, bool descriptions) {
  std::string out;
  for (const std::string& candidate : result.candidates) {
    if (descriptions) {
      out += candidate;
    } else {
      std::string_view text = candidate;
      // Without a tab, find returns npos and substr keeps the whole text; the same holds for the
      // line break below.
      text = text.substr(0, text.find('\t'));
      text = text.substr(0, text.find('\n'));
      out += base::Trim(text);
    }
    out += '\n';
  }
  return out + ':' + std::to_string(result.directive) + '\n';
}

// A request always answers: a failure is a debug line, on standard error
// and in the debug file, and an answer with no candidates.
bool RunCompleteRequest(const Call& call, std::string*) {
  const IO& io = call.io;
  Completions result;
  std::string reason;
  if (!CompletionsFor(call.cmd.Root(), call.args, &result, &reason, call.helpFlag)) {
    // Drops whatever the failed call may have left behind, so the answer is a bare `:0`.
    result = {};
    const std::string line = "[Debug] [Error] " + reason + "\n";
    Emit(io.err, line);
    if (io.debugFile) io.debugFile(line);
  }
  // Both names run this same function; just the alias leaves out descriptions.
  const bool descriptions = call.calledAs != COMPLETE_REQUEST_NO_DESC;
  Emit(io.out, AnswerText(result, descriptions));
  Emit(io.err, "Completion ended with directive: " + DirectiveText(result.directive) + "\n");
  return true;
}

bool AtLeastOneArg(Command&, const Args& args, std::string* err) {
  if (!args.empty()) return true;
  *err = "requires at least 1 arg(s), only received 0";
  return false;
}

}  // namespace

// Words such as `--name` belong to the line being completed, so passArgsRaw keeps them from being
// parsed as the request's own flags.
std::unique_ptr<Command> NewCompleteRequestCommand() {
  return std::make_unique<Command>(CommandFields{
      .use = std::string(COMPLETE_REQUEST) + " [command-line]",
      .shortDesc = "Request shell completion choices for the specified command-line",
      .longDesc = std::string(COMPLETE_REQUEST) +
                  " is a special command that is used by the shell completion logic\n"
                  "to request completion choices for the specified command-line.",
      .args = AtLeastOneArg,
      .aliases = {std::string(COMPLETE_REQUEST_NO_DESC)},
      .hidden = true,
      .passArgsRaw = true,
      .hideFlagsInUsage = true,
      .runWithOutput = RunCompleteRequest,
  });
}

std::string DirectiveText(ShellCompDirective directive) {
  static constexpr std::array<std::string_view, 5> NAMES = {
      "ShellCompDirectiveError", "ShellCompDirectiveNoSpace", "ShellCompDirectiveNoFileComp",
      "ShellCompDirectiveFilterFileExt", "ShellCompDirectiveFilterDirs"};
  if (directive >= DIRECTIVE_LIMIT) {
    return "ERROR: unexpected ShellCompDirective value: " + std::to_string(directive);
  }
  std::string text;
  for (std::size_t bit = 0; bit < NAMES.size(); ++bit) {
    // For 6, bits 1 and 2 are set, which gives `ShellCompDirectiveNoSpace,
    // ShellCompDirectiveNoFileComp`.
    if ((directive & (1u << bit)) == 0) continue;
    if (!text.empty()) text += ", ";
    text += NAMES[bit];
  }
  return text.empty() ? "ShellCompDirectiveDefault" : text;
}

}  // namespace cli
