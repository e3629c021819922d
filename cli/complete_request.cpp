/*
 * Answers a shell that runs the program again to ask how the line being typed could continue. The
 * request's arguments are the typed words, the last one possibly partial or empty.
 * RunCompleteRequest passes them to CompletionsFor, which finds the command they name, parses its
 * flags and collects flags, child commands or the command's own suggestions. The parse has to come
 * before the collecting, because the filters look at which flags were already given. Candidates
 * and a final directive line go to the output, messages to the error stream.
 */
#include "cli/complete_request.h"

#include <algorithm>

#include "base/trim.h"
#include "cli/layer.h"
#include "cli/listing.h"
#include "cli/lookup.h"
#include "cli/parse.h"
#include "cli/text.h"

namespace cli {

namespace {

// Directives are sums of the bits 1, 2, 4, 8 and 16, so 31 is the highest valid value. A further
// bit needs this limit raised together with a new entry in DirectiveText's table.
constexpr ShellCompDirective DIRECTIVE_LIMIT = 32;

std::vector<const Flag*> SortedByName(const FlagSet& set) {
  std::vector<const Flag*> flags(set.All().begin(), set.All().end());
  std::stable_sort(flags.begin(), flags.end(),
                   [](const Flag* a, const Flag* b) { return a->name < b->name; });
  return flags;
}

// "--name\tdescription" and "-x\tdescription", for the forms that begin with
// the partial word.
void AddFlagForms(const Flag& flag, std::string_view toComplete, std::vector<std::string>* out) {
  // Each form is tested by itself: "-" matches both "--verbose" and "-v", "--ver" just the long
  // one, and "-v" just the short one. An empty partial word matches both, which is how required
  // flags get offered before anything is typed.
  if (flag.hidden) return;
  const std::string longForm = "--" + flag.name;
  if (longForm.starts_with(toComplete)) out->push_back(longForm + "\t" + flag.usage);
  if (flag.shorthand == 0) return;
  const std::string shortForm = std::string("-") + flag.shorthand;
  if (shortForm.starts_with(toComplete)) out->push_back(shortForm + "\t" + flag.usage);
}

// The flags of the global view, then of the local view, each in name order,
// that `wanted` accepts.
template <typename Pred>
std::vector<std::string> FlagCandidates(Command& cmd, std::string_view toComplete, Pred wanted) {
  std::vector<std::string> out;
  // Sorting is per view, not overall: an inherited `verbose` comes before a local `mirror`.
  for (const FlagSet& view : {cmd.GlobalFlags(), cmd.LocalFlags()}) {
    for (const Flag* flag : SortedByName(view)) {
      if (wanted(*flag)) AddFlagForms(*flag, toComplete, &out);
    }
  }
  return out;
}

std::vector<std::string> MissingRequiredFlags(Command& cmd, std::string_view toComplete) {
  return FlagCandidates(cmd, toComplete, [](const Flag& f) { return f.required && !f.changed; });
}

// A one-letter name is a shorthand, looked for among the command's flags and
// then among those it shows as global.
Flag* FindFlag(Command& cmd, std::string_view name) {
  if (name.size() != 1) return cmd.MergedFlags().Lookup(name);
  if (Flag* flag = cmd.MergedFlags().FindShorthand(name[0])) return flag;
  // An own flag can push an inherited one of the same name out of the merged set. The inherited
  // flag's letter can then still be found in the global view.
  return cmd.GlobalFlags().FindShorthand(name[0]);
}

// Tells whether the user has begun to use the command itself, in which case its children are no
// longer offered. A persistent flag does not count, since it applies to the children too.
bool LocalNonPersistentFlagGiven(Command& cmd) {
  const FlagSet local = cmd.LocalFlags();
  return std::any_of(local.All().begin(), local.All().end(), [&cmd](const Flag* f) {
    return f->changed && cmd.PersistentFlags().Lookup(f->name) == nullptr;
  });
}

// A lone "-" and a lone "--" are not flags, and neither is an empty word; "-x" and "--x" are.
bool IsFlagWord(std::string_view word) {
  return word.starts_with("--") ? word.size() > 2 : word.size() > 1 && word[0] == '-';
}

bool RunCompleteRequest(Command& cmd, const Args& args, std::string*) {
  // The request answers to two names, and the one that was typed selects the output format.
  const bool descriptions = Layer::MatchedName(cmd) != COMPLETE_REQUEST_NO_DESC;
  const IO& io = cmd.Io();
  std::string ignored;
  Completions result;
  std::string reason;
  if (!CompletionsFor(cmd.Root(), args, &result, &reason)) {
    // A failed request still prints a directive line and returns true. The reset keeps
    // half-collected candidates out of the reply, and the reason goes to the error stream and the
    // debug file.
    result = {};
    const std::string line = "[Debug] [Error] " + reason + "\n";
    if (io.err != nullptr) io.err->Write(line, &ignored);
    if (io.debugFile) io.debugFile(line);
  }
  std::string out;
  for (const std::string& candidate : result.candidates) {
    if (descriptions) {
      out += candidate;
    } else {
      std::string_view line = candidate;
      // "fetch\tGet a file" becomes "fetch". The second cut handles a candidate without a tab that
      // runs over several lines; when a character is not found, the whole text is kept.
      line = line.substr(0, line.find('\t'));
      line = line.substr(0, line.find('\n'));
      out += base::Trim(line);
    }
    out += '\n';
  }
  // The directive must be the last line, as the scripts look for it there: candidates a and b with
  // directive 4 give "a", "b" and ":4".
  out += ':';
  out += std::to_string(result.directive);
  out += '\n';
  if (io.out != nullptr) io.out->Write(out, &ignored);
  if (io.err != nullptr) {
    io.err->Write("Completion ended with directive: " + DirectiveText(result.directive) + "\n",
                  &ignored);
  }
  return true;
}

bool AtLeastOneArg(Command&, const Args& args, std::string* err) {
  // An empty word still counts as an argument, so a request made after a trailing space passes.
  if (!args.empty()) return true;
  *err = "requires at least 1 arg(s), only received 0";
  return false;
}

}  // namespace

std::unique_ptr<Command> NewCompleteRequestCommand() {
  // Arguments are passed raw because flags among them belong to the command being completed, and
  // parsing them here would take them for the request's own.
  return std::make_unique<Command>(CommandFields{
      .use = std::string(COMPLETE_REQUEST) + " [command-line]",
      .shortDesc = "Request shell completion choices for the specified command-line",
      .longDesc = std::string(COMPLETE_REQUEST) +
                  " is a special command that is used by the shell completion logic\n"
                  "to request completion choices for the specified command-line.",
      .run = RunCompleteRequest,
      .args = AtLeastOneArg,
      .aliases = {std::string(COMPLETE_REQUEST_NO_DESC)},
      .hidden = true,
      .passArgsRaw = true,
      .hideFlagsInUsage = true,
  });
}

bool CompletionsFor(Command& root, const Args& args, Completions* result, std::string* reason) {
  *result = {};
  // {"files", "stat", "--fo"} is split into typed words {"files", "stat"} and the partial word
  // "--fo". The empty case is separate because there is no last element to leave out.
  const Args typed = args.empty() ? Args() : Args(args.begin(), args.end() - 1);
  std::string toComplete = args.empty() ? std::string() : args.back();

  LookupResult found;
  std::string err;
  if (!Lookup(root, typed, &found, &err)) {
    *reason = "Unable to find a command for arguments: " + FormatList(typed);
    return false;
  }
  Command& cmd = *found.cmd;
  Args words = std::move(found.rest);

  // Is a flag's value being completed? Either "--name=partial" / "-x=partial",
  // or a value-taking flag as the last word.
  const Flag* flag = nullptr;
  std::string flagName;
  bool unresolved = false;
  const std::size_t eq = toComplete.find('=');
  if (toComplete.starts_with('-') && eq != std::string::npos) {
    // "--format=js" has its '=' at 8, so 6 characters from index 2 give "format". In "-ab=js" the
    // letter just before the '=' is taken, "b", since the last flag of a group is the one that
    // takes the value.
    flagName = toComplete.starts_with("--") ? toComplete.substr(2, eq - 2) : toComplete.substr(eq - 1, 1);
    flag = FindFlag(cmd, flagName);
    if (flag == nullptr) {
      unresolved = true;
    } else {
      toComplete.erase(0, eq + 1);
    }
  } else if (!words.empty() && IsFlagWord(words.back()) &&
             words.back().find('=') == std::string::npos) {
    // `last` refers into `words`, so the name is copied out before pop_back below destroys that
    // word.
    const std::string& last = words.back();
    flagName = last.starts_with("--") ? last.substr(2) : last.substr(last.size() - 1);
    flag = FindFlag(cmd, flagName);
    if (flag == nullptr) {
      unresolved = true;
    } else if (!flag->impliedValue.empty()) {
      flag = nullptr;  // a boolean: no value follows it
    } else {
      // The flag's value is still being typed, so the flag is taken off; left in, it would reach
      // the parser without a value.
      words.pop_back();
    }
  }

  ParseResult parsed;
  if (cmd.Fields().passArgsRaw) {
    parsed.positional = words;
  } else if (!ParseFlags(cmd.MergedFlags(), words, &parsed, &err)) {
    *reason = "Error while parsing flags from args " + FormatList(words) + ": " + err;
    return false;
  }
  // Decided after the parse, which is what reveals a "--" among the earlier words. Behind one, a
  // word like "--nope=1" is a plain argument and no error.
  if (unresolved && !parsed.dashDash) {
    *reason = "Subcommand '" + std::string(cmd.Name()) + "' does not support flag '" + flagName + "'";
    return false;
  }

  if (flag != nullptr) return true;  // a value: nothing to offer

  if (toComplete.starts_with('-') && eq == std::string::npos && !parsed.dashDash) {
    // Missing required flags come first: while `path` is required and absent, "--" offers that
    // alone. "--fo" matches no missing required flag, so the fallback can offer "--format".
    result->candidates = MissingRequiredFlags(cmd, toComplete);
    if (result->candidates.empty()) {
      result->candidates = FlagCandidates(cmd, toComplete, [](const Flag& f) { return !f.changed; });
    }
    result->directive = result->candidates.size() == 1 && result->candidates[0].ends_with('=')
                            ? SHELL_COMP_DIRECTIVE_NO_SPACE
                            : SHELL_COMP_DIRECTIVE_NO_FILE_COMP;
    return true;
  }

  if (parsed.positional.empty() && !LocalNonPersistentFlagGiven(cmd)) {
    for (const Command* child : Layer::SortedCommands(cmd)) {
      if (!IsListable(*child)) continue;
      if (child->Name().starts_with(toComplete)) {
        result->candidates.push_back(std::string(child->Name()) + "\t" + child->Fields().shortDesc);
      }
      // Set for any listable child, even one whose name does not match, so that a mistyped command
      // name does not bring up file names.
      result->directive = SHELL_COMP_DIRECTIVE_NO_FILE_COMP;
    }
  }
  for (std::string& candidate : MissingRequiredFlags(cmd, toComplete)) {
    result->candidates.push_back(std::move(candidate));
  }
  if (cmd.Fields().complete) {
    Completions own = cmd.Fields().complete(cmd, parsed.positional, toComplete);
    for (std::string& candidate : own.candidates) result->candidates.push_back(std::move(candidate));
    // The command's own directive replaces the one set for the children, while its candidates are
    // added to theirs.
    result->directive = own.directive;
  }
  return true;
}

std::string DirectiveText(ShellCompDirective directive) {
  static constexpr std::array<std::string_view, 5> NAMES = {
      "ShellCompDirectiveError", "ShellCompDirectiveNoSpace", "ShellCompDirectiveNoFileComp",
      "ShellCompDirectiveFilterFileExt", "ShellCompDirectiveFilterDirs"};
  if (directive >= DIRECTIVE_LIMIT) {
    return "ERROR: unexpected ShellCompDirective value: " + std::to_string(directive);
  }
  std::string text;
  // The position in NAMES is the bit number: 6 is 2 + 4 and gives "ShellCompDirectiveNoSpace,
  // ShellCompDirectiveNoFileComp". With no bit set the text stays empty and the default name is
  // returned.
  for (std::size_t bit = 0; bit < NAMES.size(); ++bit) {
    if ((directive & (1u << bit)) == 0) continue;
    if (!text.empty()) text += ", ";
    text += NAMES[bit];
  }
  return text.empty() ? "ShellCompDirectiveDefault" : text;
}

}  // namespace cli
