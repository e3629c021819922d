/*
 * Builds the help and usage text of a command, and the help command that prints it for a named
 * topic. DescribeCommand first collects what the text needs into a CommandHelp, and the text
 * functions then work from that description alone. HelpText puts the description before UsageText,
 * which joins the use line, aliases, examples, child commands and flag tables. The overloads that
 * take a Command are shortcuts that describe it and format the result. RunHelp and CompleteHelp
 * both find their topic with Lookup from the root, so help names commands by the same words that
 * run them.
 */
#include "cli/help.h"

#include <algorithm>

#include "base/trim.h"
#include "cli/automatic_commands.h"
#include "cli/help_flag.h"
#include "cli/listing.h"
#include "cli/lookup.h"
#include "cli/quote.h"
#include "cli/text.h"

namespace cli {

namespace {

// Lower bound for the width of the child names: a longest name of 4 gives a column of 11, one of
// 15 gives 15.
constexpr std::size_t MIN_NAME_COLUMN = 11;

bool HasVisible(const FlagSet& set) {
  return std::any_of(set.All().begin(), set.All().end(), [](const Flag* f) { return !f->hidden; });
}

void SortByName(std::vector<FlagHelp>* flags) {
  std::stable_sort(flags->begin(), flags->end(),
                   [](const FlagHelp& a, const FlagHelp& b) { return a.name < b.name; });
}

// The nearest ancestor whose persistent set holds `flag`, unless that is the root.
std::string DefinedBy(const Command& cmd, const Flag* flag) {
  for (Command* c = cmd.Parent(); c != nullptr; c = c->Parent()) {
    // Addresses are compared, not just names: an ancestor's flag with the same name but another
    // record is not the one being described.
    if (c->PersistentFlags().Lookup(flag->name) != flag) continue;
    return c->Parent() == nullptr ? "" : std::string(c->Name());
  }
  return "";
}

// Describes one flag as seen from cmd. A boolean gets an empty valueType, which keeps the type out
// of its label, while typeName is filled for both kinds.
FlagHelp DescribeFlag(const Command& cmd, const Flag& flag) {
  FlagHelp help{
      .shorthand = flag.shorthand,
      .name = flag.name,
      .valueType = flag.kind == FlagKind::Bool ? "" : std::string(flag.TypeName()),
      .typeName = std::string(flag.TypeName()),
      .description = flag.usage,
      .quoteDefault = flag.kind == FlagKind::String,
      .required = flag.required,
      .persistent = cmd.PersistentFlags().Lookup(flag.name) == &flag,
      .definedBy = DefinedBy(cmd, &flag),
  };
  // A default of false or of empty text is left out of the description, so the help shows no
  // "(default ...)" for it.
  const bool zeroDefault =
      flag.kind == FlagKind::Bool ? flag.defaultText == "false" : flag.defaultText.empty();
  if (!zeroDefault) help.defaultText = flag.defaultText;
  return help;
}

// The visible flags of `set`, sorted by long name.
std::vector<FlagHelp> DescribeFlags(const Command& cmd, const FlagSet& set) {
  std::vector<FlagHelp> flags;
  for (const Flag* flag : set.All()) {
    if (!flag->hidden) flags.push_back(DescribeFlag(cmd, *flag));
  }
  // Sets keep insertion order, so the sorting has to happen here.
  SortByName(&flags);
  return flags;
}

// Finds the command's own flags whose long name an inherited flag also has. The local set merely
// shares the records, and since AddFlag skips a name it already holds, a flag present in both own
// sets is listed once.
std::vector<FlagHelp> ReplacedFlags(const Command& cmd) {
  const FlagSet& inherited = cmd.InheritedFlags();
  FlagSet replaced;
  for (const FlagSet* own : {&cmd.Flags(), &cmd.PersistentFlags()}) {
    for (Flag* flag : own->All()) {
      if (inherited.Lookup(flag->name) != nullptr) replaced.AddFlag(flag);
    }
  }
  return DescribeFlags(cmd, replaced);
}

// Decides whether UseLine adds " [flags]": the command must not hide it, there must be a help flag
// or a visible flag, and the use text must not already contain the marker.
bool FlagsInUseLine(const Command& cmd, const Flag* helpFlag) {
  return !cmd.Fields().hideFlagsInUsage && (helpFlag != nullptr || HasVisible(cmd.MergedFlags())) &&
         cmd.Fields().use.find("[flags]") == std::string::npos;
}

std::vector<ListedCommand> DescribeCommands(const Command& cmd) {
  std::vector<ListedCommand> listed;
  for (const Command* child : ListedCommands(cmd)) {
    listed.push_back({std::string(child->Name()), child->Fields().shortDesc});
  }
  return listed;
}

// Indents each line after the first, because the caller has already brought the first to its
// column. With an indent of 4, "a\nb" becomes "a", a newline, four spaces and "b".
void AppendIndented(std::string* out, std::string_view text, std::size_t indent) {
  std::size_t start = 0;
  for (std::size_t nl = text.find('\n'); nl != std::string_view::npos; nl = text.find('\n', start)) {
    out->append(text.substr(start, nl + 1 - start));
    out->append(indent, ' ');
    start = nl + 1;
  }
  out->append(text.substr(start));
}

// Six spaces stand in for the two spaces and the "-f, " of a flag with a shorthand, so the long
// names line up.
std::string FlagLeftPart(const FlagHelp& flag) {
  return (flag.shorthand != 0 ? "  " : "      ") + FlagLabel(flag);
}

std::string FlagDescription(const FlagHelp& flag) {
  if (!flag.defaultText) return flag.description;
  const std::string& value = *flag.defaultText;
  return flag.description + " (default " + (flag.quoteDefault ? Quote(value) : value) + ")";
}

std::string CommandList(const CommandHelp& help) {
  std::string text;
  for (const ListedCommand& child : help.commands) {
    text += "\n  " + child.name;
    // The test comes before the subtraction because the sizes are unsigned and would wrap for a
    // name wider than the column. With a column of 11, "help" gets 7 spaces here and one more
    // below.
    text.append(help.nameColumn > child.name.size() ? help.nameColumn - child.name.size() : 0, ' ');
    text += " " + child.shortDescription;
  }
  return text;
}

// Returns true even for an unknown topic, so the execution does not add its own error report; the
// message and the root's usage go to the error output instead.
bool RunHelp(const Call& call, std::string*) {
  Command& root = call.cmd.Root();
  std::string notFound;  // the topic's lookup error: help reports it its own way
  LookupResult topic;
  if (!Lookup(root, call.args, &topic, &notFound)) {
    Emit(call.io.err, "Unknown help topic " + QuoteList(call.args) + "\n" + UsageText(root, nullptr));
    return true;
  }
  // The topic is shown as if it ran with --help: with its help flag.
  AutomaticHelpFlag help(*topic.cmd);
  Emit(call.io.out, HelpText(*topic.cmd, help.Get()));
  return true;
}

// Offers the children of the command that the words name.
Completions CompleteHelp(Command& cmd, const Args& args, std::string_view toComplete) {
  Completions result{.directive = SHELL_COMP_DIRECTIVE_NO_FILE_COMP};
  LookupResult topic;
  std::string ignored;
  // Only completion requests complete: the request is there.
  Command& root = cmd.Root();
  // Words that name no command give an empty candidate list, but the result still carries the
  // directive set above.
  if (!Lookup(root, args, &topic, &ignored, CompletionRequestOf(root))) return result;
  result.candidates = ChildCandidates(ListedCommands(*topic.cmd), toComplete);
  return result;
}

}  // namespace

// Collects everything the text functions need. The arguments are what follows the name in use, so
// "help [command]" leaves " [command]" with its leading space; this relies on use beginning with
// the name.
CommandHelp DescribeCommand(const Command& cmd, Flag* helpFlag) {
  const CommandFields& fields = cmd.Fields();
  // A command without a long description is introduced by its short one.
  const std::string& description = fields.longDesc.empty() ? fields.shortDesc : fields.longDesc;
  return CommandHelp{
      .path = cmd.CommandPath(),
      .useArguments = fields.use.substr(cmd.Name().size()),
      .runnable = cmd.Runnable(),
      .flagsInUseLine = FlagsInUseLine(cmd, helpFlag),
      .showsUsage = cmd.Runnable() || !cmd.Commands().empty(),
      .takesRawArguments = fields.passArgsRaw,
      .name = std::string(cmd.Name()),
      .aliases = fields.aliases,
      .shortDescription = fields.shortDesc,
      .description = std::string(base::TrimRight(description)),
      .example = fields.example,
      .commands = DescribeCommands(cmd),
      .nameColumn = std::max(cmd.LongestChildName(), MIN_NAME_COLUMN),
      .localFlags = DescribeFlags(cmd, LocalFlagsWithHelp(cmd, helpFlag)),
      .globalFlags = DescribeFlags(cmd, cmd.GlobalFlags()),
      .replacedFlags = ReplacedFlags(cmd),
  };
}

// The arguments bring their own leading space: path "app help" with " [command]" and the flags
// marker gives "app help [command] [flags]".
std::string UseLine(const CommandHelp& help) {
  return help.path + help.useArguments + (help.flagsInUseLine ? " [flags]" : "");
}

// A text flag nic with shorthand n becomes "-n, --nic string"; a boolean has no type word, as in
// "-f, --force".
std::string FlagLabel(const FlagHelp& flag) {
  std::string label = "--" + flag.name;
  if (flag.shorthand != 0) label = std::string("-") + flag.shorthand + ", " + label;
  if (!flag.valueType.empty()) label += " " + flag.valueType;
  return label;
}

std::string HelpText(const CommandHelp& help) {
  std::string text;
  if (!help.description.empty()) text += help.description + "\n\n";
  // A command that neither runs nor has children gets its description alone.
  if (help.showsUsage) text += UsageText(help);
  return text;
}

std::string HelpText(const Command& cmd, Flag* helpFlag) {
  return HelpText(DescribeCommand(cmd, helpFlag));
}

// Each optional section starts with its own blank line, so a missing one leaves no gap. The flag
// tables end in a newline, which is trimmed to keep that spacing even; the final newline is added
// once at the end.
std::string UsageText(const CommandHelp& help) {
  const bool listsCommands = !help.commands.empty();
  std::string text = "Usage:";
  if (help.runnable) text += "\n  " + UseLine(help);
  if (listsCommands) text += "\n  " + help.path + " [command]";
  if (!help.aliases.empty()) {
    text += "\n\nAliases:\n  " + help.name;
    for (const std::string& alias : help.aliases) text += ", " + alias;
  }
  if (!help.example.empty()) text += "\n\nExamples:\n" + help.example;
  if (listsCommands) text += "\n\nAvailable Commands:" + CommandList(help);
  if (!help.localFlags.empty()) {
    text += "\n\nFlags:\n" + std::string(base::TrimRight(FlagTable(help.localFlags)));
  }
  if (!help.globalFlags.empty()) {
    text += "\n\nGlobal Flags:\n" + std::string(base::TrimRight(FlagTable(help.globalFlags)));
  }
  if (listsCommands) {
    text += "\n\nUse \"" + help.path + " [command] --help\" for more information about a command.";
  }
  return text + "\n";
}

std::string UsageText(const Command& cmd, Flag* helpFlag) {
  return UsageText(DescribeCommand(cmd, helpFlag));
}

// Takes two passes, since the description column depends on the widest left part. With "  -f,
// --force" (13) and "      --nic string" (18), the column is 21 and the first row is padded with 8
// spaces.
std::string FlagTable(const std::vector<FlagHelp>& flags) {
  std::vector<std::string> lefts;
  std::size_t width = 0;
  for (const FlagHelp& flag : flags) {
    lefts.push_back(FlagLeftPart(flag));
    width = std::max(width, lefts.back().size());
  }
  const std::size_t column = width + 3;
  std::string table;
  for (std::size_t i = 0; i < flags.size(); ++i) {
    table += lefts[i];
    table.append(column - lefts[i].size(), ' ');
    // Passing the same column as the indent keeps the later lines of a description under its
    // first.
    AppendIndented(&table, FlagDescription(flags[i]), column);
    table += '\n';
  }
  return table;
}

// The handler goes in runWithOutput because RunHelp writes to the outputs of the call. An
// execution prefers run when it is set, so that field is left unset here. The root's name is
// copied into the long description when the command is created.
std::unique_ptr<Command> NewHelpCommand(const Command& root) {
  return std::make_unique<Command>(CommandFields{
      .use = "help [command]",
      .shortDesc = "Help about any command",
      .longDesc = "Help provides help for any command in the application.\nSimply type " +
                  std::string(root.Name()) + " help [path to command] for full details.",
      .complete = CompleteHelp,
      .runWithOutput = RunHelp,
  });
}

}  // namespace cli
