#include "cli/help.h"

#include <algorithm>

#include "cli/automatic_commands.h"
#include "cli/help_flag.h"
#include "cli/listing.h"
#include "cli/lookup.h"
#include "cli/text.h"

namespace cli {

namespace {

constexpr std::size_t MIN_NAME_COLUMN = 11;

std::vector<const Flag*> VisibleSorted(const FlagSet& set) {
  std::vector<const Flag*> flags;
  for (const Flag* flag : set.All()) {
    if (!flag->hidden) flags.push_back(flag);
  }
  std::stable_sort(flags.begin(), flags.end(),
                   [](const Flag* a, const Flag* b) { return a->name < b->name; });
  return flags;
}

bool HasVisible(const FlagSet& set) {
  return std::any_of(set.All().begin(), set.All().end(), [](const Flag* f) { return !f->hidden; });
}

std::string UseLine(const Command& cmd, bool anyFlag) {
  std::string line = cmd.Parent() == nullptr ? cmd.Fields().use
                                             : cmd.Parent()->CommandPath() + " " + cmd.Fields().use;
  if (!cmd.Fields().hideFlagsInUsage && anyFlag &&
      line.find("[flags]") == std::string::npos) {
    line += " [flags]";
  }
  return line;
}

std::string FlagLeftPart(const Flag& flag) {
  std::string left = flag.shorthand != 0 ? std::string("  -") + flag.shorthand + ", --" + flag.name
                                         : "      --" + flag.name;
  if (flag.kind != FlagKind::Bool) {
    left += ' ';
    left += flag.TypeName();
  }
  return left;
}

std::string FlagDescription(const Flag& flag) {
  std::string text = flag.usage;
  if (flag.kind == FlagKind::String && !flag.defaultText.empty()) {
    text += " (default " + Quote(flag.defaultText) + ")";
  } else if (flag.kind == FlagKind::Bool && flag.defaultText != "false") {
    text += " (default " + flag.defaultText + ")";
  }
  return text;
}

void AppendIndented(std::string* out, std::string_view text, std::size_t indent) {
  std::size_t start = 0;
  for (std::size_t nl = text.find('\n'); nl != std::string_view::npos; nl = text.find('\n', start)) {
    out->append(text.substr(start, nl + 1 - start));
    out->append(indent, ' ');
    start = nl + 1;
  }
  out->append(text.substr(start));
}

bool RunHelp(const Invocation& call, std::string*) {
  Command& root = call.cmd.Root();
  std::string ignored;
  LookupResult topic;
  if (!Lookup(root, call.args, &topic, &ignored)) {
    if (call.io.err != nullptr) {
      call.io.err->Write("Unknown help topic " + QuoteList(call.args) + "\n" + UsageText(root, nullptr),
                         &ignored);
    }
    return true;
  }
  // The topic is shown as if it ran with --help: with its help flag.
  AutomaticHelpFlag help(*topic.cmd);
  if (call.io.out != nullptr) call.io.out->Write(HelpText(*topic.cmd, help.Get()), &ignored);
  return true;
}

// Offers the children of the command that the words name.
Completions CompleteHelp(Command& cmd, const Args& args, std::string_view toComplete) {
  Completions result{.directive = SHELL_COMP_DIRECTIVE_NO_FILE_COMP};
  LookupResult topic;
  std::string ignored;
  // Only completion requests complete: the request is there.
  Command& root = cmd.Root();
  if (!Lookup(root, args, &topic, &ignored, CompletionRequestOf(root))) return result;
  for (const Command* child : topic.cmd->SortedCommands()) {
    if (IsListable(*child) && child->Name().starts_with(toComplete)) {
      result.candidates.push_back(std::string(child->Name()) + "\t" + child->Fields().shortDesc);
    }
  }
  return result;
}

}  // namespace

std::string HelpText(const Command& cmd, Flag* helpFlag) {
  const CommandFields& fields = cmd.Fields();
  const std::string& description = fields.longDesc.empty() ? fields.shortDesc : fields.longDesc;
  std::string text;
  if (!description.empty()) {
    text += TrimRightSpace(description);
    text += "\n\n";
  }
  if (cmd.Runnable() || !cmd.Commands().empty()) text += UsageText(cmd, helpFlag);
  return text;
}

std::string UsageText(const Command& cmd, Flag* helpFlag) {
  const CommandFields& fields = cmd.Fields();
  const bool listsChildren = HasListableChild(cmd);
  std::string text = "Usage:";
  if (cmd.Runnable()) text += "\n  " + UseLine(cmd, helpFlag != nullptr || HasVisible(cmd.MergedFlags()));
  if (listsChildren) text += "\n  " + cmd.CommandPath() + " [command]";
  if (!fields.aliases.empty()) {
    text += "\n\nAliases:\n  ";
    text += cmd.Name();
    for (const std::string& alias : fields.aliases) text += ", " + alias;
  }
  if (!fields.example.empty()) text += "\n\nExamples:\n" + fields.example;
  if (listsChildren) {
    text += "\n\nAvailable Commands:";
    const std::size_t column = std::max(cmd.LongestChildName(), MIN_NAME_COLUMN);
    for (const Command* child : cmd.SortedCommands()) {
      if (!IsListable(*child)) continue;
      const std::string_view name = child->Name();
      text += "\n  ";
      text += name;
      text.append(column > name.size() ? column - name.size() : 0, ' ');
      text += " " + child->Fields().shortDesc;
    }
  }
  const FlagSet local = LocalFlagsWithHelp(cmd, helpFlag);
  if (HasVisible(local)) {
    text += "\n\nFlags:\n";
    text += TrimRightSpace(FlagTable(local));
  }
  const FlagSet global = cmd.GlobalFlags();
  if (HasVisible(global)) {
    text += "\n\nGlobal Flags:\n";
    text += TrimRightSpace(FlagTable(global));
  }
  if (listsChildren) {
    text += "\n\nUse \"" + cmd.CommandPath() + " [command] --help\" for more information about a command.";
  }
  return text + "\n";
}

std::string FlagTable(const FlagSet& set) {
  const std::vector<const Flag*> flags = VisibleSorted(set);
  std::vector<std::string> lefts;
  std::size_t width = 0;
  for (const Flag* flag : flags) {
    lefts.push_back(FlagLeftPart(*flag));
    width = std::max(width, lefts.back().size());
  }
  const std::size_t column = width + 3;
  std::string table;
  for (std::size_t i = 0; i < flags.size(); ++i) {
    table += lefts[i];
    table.append(column - lefts[i].size(), ' ');
    AppendIndented(&table, FlagDescription(*flags[i]), column);
    table += '\n';
  }
  return table;
}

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
