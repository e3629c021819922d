#include "cli/completion/candidates.h"

#include <algorithm>

#include "cli/automatic_commands.h"
#include "cli/help_flag.h"
#include "cli/listing.h"
#include "cli/lookup.h"
#include "cli/parse.h"
#include "cli/text.h"

namespace cli {

namespace {

std::vector<const Flag*> SortedByName(const FlagSet& set) {
  std::vector<const Flag*> flags(set.All().begin(), set.All().end());
  std::stable_sort(flags.begin(), flags.end(),
                   [](const Flag* a, const Flag* b) { return a->name < b->name; });
  return flags;
}

// "--name\tdescription" and "-x\tdescription", for the forms that begin with
// the partial word.
void AddFlagForms(const Flag& flag, std::string_view toComplete, std::vector<std::string>* out) {
  if (flag.hidden) return;
  const std::string longForm = "--" + flag.name;
  if (longForm.starts_with(toComplete)) out->push_back(longForm + "\t" + flag.usage);
  if (flag.shorthand == 0) return;
  const std::string shortForm = std::string("-") + flag.shorthand;
  if (shortForm.starts_with(toComplete)) out->push_back(shortForm + "\t" + flag.usage);
}

// The completed command's flag views, made once per request. The command
// has a help flag only when it is the running request itself.
struct CompletedFlags {
  FlagSet merged;
  FlagSet local;
  FlagSet global;

  CompletedFlags(const Command& cmd, Flag* help)
      : merged(FlagsWithHelp(cmd, help)), local(LocalFlagsWithHelp(cmd, help)), global(cmd.GlobalFlags()) {}
};

// The flags of the global view, then of the local view, each in name order,
// that `wanted` accepts.
template <typename Pred>
std::vector<std::string> FlagCandidates(const CompletedFlags& flags, std::string_view toComplete,
                                        Pred wanted) {
  std::vector<std::string> out;
  for (const FlagSet* view : {&flags.global, &flags.local}) {
    for (const Flag* flag : SortedByName(*view)) {
      if (wanted(*flag)) AddFlagForms(*flag, toComplete, &out);
    }
  }
  return out;
}

std::vector<std::string> MissingRequiredFlags(const CompletedFlags& flags, std::string_view toComplete) {
  return FlagCandidates(flags, toComplete, [](const Flag& f) { return f.required && !f.changed; });
}

// A one-letter name is a shorthand, looked for among the command's flags and
// then among those it shows as global.
const Flag* FindFlag(const CompletedFlags& flags, std::string_view name) {
  if (name.size() != 1) return flags.merged.Lookup(name);
  if (const Flag* flag = flags.merged.FindShorthand(name[0])) return flag;
  return flags.global.FindShorthand(name[0]);
}

bool LocalNonPersistentFlagGiven(const Command& cmd, const CompletedFlags& flags) {
  return std::any_of(flags.local.All().begin(), flags.local.All().end(), [&cmd](const Flag* f) {
    return f->changed && cmd.PersistentFlags().Lookup(f->name) == nullptr;
  });
}

bool IsFlagWord(std::string_view word) {
  return word.starts_with("--") ? word.size() > 2 : word.size() > 1 && word[0] == '-';
}

// The line of a request: the words before the one being completed, and that word.
struct RequestLine {
  Args typed;
  std::string toComplete;
  Command* cmd = nullptr;  // the command the typed words name
  Args words;              // the typed words without the command names
};

// Splits the line and finds the command its typed words name.
bool FindRequestLine(Command& root, Command* request, const Args& args, RequestLine* line,
                     std::string* reason) {
  if (!args.empty()) {
    line->typed.assign(args.begin(), args.end() - 1);
    line->toComplete = args.back();
  }
  LookupResult found;
  std::string err;
  if (!Lookup(root, line->typed, &found, &err, request)) {
    *reason = "Unable to find a command for arguments: " + FormatList(line->typed);
    return false;
  }
  line->cmd = found.cmd;
  line->words = std::move(found.rest);
  return true;
}

// A flag whose value the last words are giving: "--name=partial" or
// "-x=partial" as the word being completed, or a value-taking flag as the
// last typed word. The flag's word or its "name=" part is taken off the line.
struct FlagInProgress {
  const Flag* flag = nullptr;  // null for no flag, or a boolean one
  std::string name;
  bool unresolved = false;  // named, but not a flag of the command
};

FlagInProgress FindFlagInProgress(const CompletedFlags& flags, RequestLine* line) {
  FlagInProgress found;
  std::string& toComplete = line->toComplete;
  const std::size_t eq = toComplete.find('=');
  if (toComplete.starts_with('-') && eq != std::string::npos) {
    found.name = toComplete.starts_with("--") ? toComplete.substr(2, eq - 2) : toComplete.substr(eq - 1, 1);
    found.flag = FindFlag(flags, found.name);
    found.unresolved = found.flag == nullptr;
    if (found.flag != nullptr) toComplete.erase(0, eq + 1);
    return found;
  }
  Args& words = line->words;
  if (words.empty() || !IsFlagWord(words.back()) || words.back().find('=') != std::string::npos) {
    return found;
  }
  const std::string& last = words.back();
  found.name = last.starts_with("--") ? last.substr(2) : last.substr(last.size() - 1);
  found.flag = FindFlag(flags, found.name);
  found.unresolved = found.flag == nullptr;
  if (found.flag != nullptr && !found.flag->impliedValue.empty()) {
    found.flag = nullptr;  // a boolean: no value follows it
  } else if (found.flag != nullptr) {
    words.pop_back();
  }
  return found;
}

bool ParseRequestWords(const RequestLine& line, const CompletedFlags& flags, ParseResult* parsed,
                       std::string* reason) {
  if (line.cmd->Fields().passArgsRaw) {
    parsed->positional = line.words;
    return true;
  }
  std::string err;
  if (ParseFlags(flags.merged, line.words, parsed, &err)) return true;
  *reason = "Error while parsing flags from args " + FormatList(line.words) + ": " + err;
  return false;
}

// The word being completed starts a flag: the missing required flags, or
// else every flag not given yet.
Completions FlagNameCompletions(const CompletedFlags& flags, std::string_view toComplete) {
  Completions result;
  result.candidates = MissingRequiredFlags(flags, toComplete);
  if (result.candidates.empty()) {
    result.candidates = FlagCandidates(flags, toComplete, [](const Flag& f) { return !f.changed; });
  }
  result.directive = result.candidates.size() == 1 && result.candidates[0].ends_with('=')
                         ? SHELL_COMP_DIRECTIVE_NO_SPACE
                         : SHELL_COMP_DIRECTIVE_NO_FILE_COMP;
  return result;
}

// Children while no argument and no local flag was given, the missing
// required flags, then what the command's own completion offers.
Completions ArgumentCompletions(const RequestLine& line, const CompletedFlags& flags,
                                const ParseResult& parsed) {
  Command& cmd = *line.cmd;
  Completions result;
  if (parsed.positional.empty() && !LocalNonPersistentFlagGiven(cmd, flags)) {
    const std::vector<Command*> listed = ListedCommands(cmd);
    if (!listed.empty()) result.directive = SHELL_COMP_DIRECTIVE_NO_FILE_COMP;
    result.candidates = ChildCandidates(listed, line.toComplete);
  }
  for (std::string& candidate : MissingRequiredFlags(flags, line.toComplete)) {
    result.candidates.push_back(std::move(candidate));
  }
  if (cmd.Fields().complete) {
    Completions own = cmd.Fields().complete(cmd, parsed.positional, line.toComplete);
    for (std::string& candidate : own.candidates) result.candidates.push_back(std::move(candidate));
    result.directive = own.directive;
  }
  return result;
}

}  // namespace

bool CompletionsFor(Command& root, const Args& args, Completions* result, std::string* reason,
                    Flag* requestHelp) {
  *result = {};
  // The request is running: lookup finds it as the other commands would.
  Command* request = CompletionRequestOf(root);
  RequestLine line;
  if (!FindRequestLine(root, request, args, &line, reason)) return false;
  const CompletedFlags flags(*line.cmd, line.cmd == request ? requestHelp : nullptr);

  const bool hadEquals = line.toComplete.find('=') != std::string::npos;
  const FlagInProgress inProgress = FindFlagInProgress(flags, &line);
  ParseResult parsed;
  if (!ParseRequestWords(line, flags, &parsed, reason)) return false;
  if (inProgress.unresolved && !parsed.dashDash) {
    *reason = "Subcommand '" + std::string(line.cmd->Name()) + "' does not support flag '" +
              inProgress.name + "'";
    return false;
  }
  if (inProgress.flag != nullptr) return true;  // a value: nothing to offer
  if (line.toComplete.starts_with('-') && !hadEquals && !parsed.dashDash) {
    *result = FlagNameCompletions(flags, line.toComplete);
  } else {
    *result = ArgumentCompletions(line, flags, parsed);
  }
  return true;
}

}  // namespace cli
