// The COMMANDS and OPTIONS sections: one entry per command help lists, with
// its own flags (type, default, required) and the flags it inherits.
#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/trim.h"
#include "cli/listing.h"
#include "packaging/man_page.h"
#include "packaging/roff.h"

namespace manpage {

namespace {

// The automatic help flag is described once, under OPTIONS.
bool Documented(const cli::Flag& flag) { return !flag.hidden && flag.name != "help"; }

std::vector<const cli::Flag*> SortedFlags(std::initializer_list<const cli::FlagSet*> sets) {
  std::vector<const cli::Flag*> flags;
  for (const cli::FlagSet* set : sets) {
    for (const cli::Flag* flag : set->All()) {
      if (Documented(*flag)) flags.push_back(flag);
    }
  }
  std::stable_sort(flags.begin(), flags.end(),
                   [](const cli::Flag* a, const cli::Flag* b) { return a->name < b->name; });
  return flags;
}

std::string Bold(std::string_view text) { return "\\fB" + Escape(text) + "\\fR"; }

// "-c, --format string", as help shows it.
std::string FlagLabel(const cli::Flag& flag) {
  std::string label;
  if (flag.shorthand != 0) label += Bold(std::string{'-', flag.shorthand}) + ", ";
  label += Bold("--" + flag.name);
  if (flag.kind != cli::FlagKind::Bool) label += " \\fI" + Escape(flag.TypeName()) + "\\fR";
  return label;
}

bool HasDefault(const cli::Flag& flag) {
  return flag.kind == cli::FlagKind::Bool ? flag.defaultText != "false" : !flag.defaultText.empty();
}

std::string FlagFacts(const cli::Flag& flag) {
  std::string facts = "Type: " + Escape(flag.TypeName());
  if (HasDefault(flag)) facts += "; default: \\(dq" + Escape(flag.defaultText) + "\\(dq";
  if (flag.required) facts += "; required";
  return facts + ".";
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    lines.push_back(text.substr(0, nl));
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
  }
  return lines;
}

// A description as filled text: the line breaks help keeps are not needed.
std::string FilledText(std::string_view text) {
  std::string out;
  for (std::string_view line : Lines(text)) {
    line = base::TrimLeft(line, " \t");
    if (!line.empty()) out += TextLine(line) + "\n";
  }
  return out;
}

std::string FlagEntry(const cli::Flag& flag, std::string_view note) {
  std::string out = ".TP\n" + FlagLabel(flag) + "\n" + FilledText(flag.usage);
  out += ".br\n";
  out += FlagFacts(flag);
  if (!note.empty()) {
    out += '\n';
    out += note;
  }
  out += '\n';
  return out;
}

// The command whose persistent set defines `flag`: the nearest ancestor.
const cli::Command* Owner(const cli::Command& cmd, const cli::Flag* flag) {
  for (cli::Command* c = cmd.Parent(); c != nullptr; c = c->Parent()) {
    const std::vector<cli::Flag*>& all = c->PersistentFlags().All();
    if (std::find(all.begin(), all.end(), flag) != all.end()) return c;
  }
  return nullptr;
}

std::string Synopsis(cli::Command& cmd, std::string_view program) {
  const std::string path = Bold(InvocationPath(cmd, program));
  std::string out;
  if (cmd.Runnable()) {
    std::string line = path;
    const std::string& use = cmd.Fields().use;
    const std::size_t space = use.find(' ');
    if (space != std::string::npos) {
      line += ' ';
      line += Escape(use.substr(space + 1));
    }
    bool anyFlag = false;
    for (const cli::Flag* flag : cmd.MergedFlags().All()) anyFlag = anyFlag || !flag->hidden;
    if (anyFlag && !cmd.Fields().hideFlagsInUsage && use.find("[flags]") == std::string::npos) {
      line += " [\\fIflags\\fR]";
    }
    out += line + "\n";
  }
  if (cli::HasListableChild(cmd)) {
    if (!out.empty()) out += ".br\n";
    out += path + " \\fIcommand\\fR\n";
  }
  return out;
}

std::string GroupNote(cli::Command& cmd) {
  std::vector<std::string_view> names;
  for (const cli::Command* child : cmd.Commands()) {
    if (cli::IsListable(*child)) names.push_back(child->Name());
  }
  if (names.empty() || cmd.Runnable()) return "";
  std::sort(names.begin(), names.end());
  std::string out = ".PP\nWithout a command, prints its help. Commands: ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    out += Bold(names[i]) + (i + 1 < names.size() ? ", " : ".\n");
  }
  return out;
}

std::string Example(const cli::Command& cmd) {
  const std::string& example = cmd.Fields().example;
  if (example.empty()) return "";
  std::string out = ".PP\nExample:\n.RS 4\n.nf\n";
  for (std::string_view line : Lines(example)) out += TextLine(line) + "\n";
  return out + ".fi\n.RE\n";
}

std::string OwnFlags(cli::Command& cmd) {
  const cli::FlagSet& inherited = cmd.InheritedFlags();
  std::string out;
  for (const cli::Flag* flag : SortedFlags({&cmd.Flags(), &cmd.PersistentFlags()})) {
    std::string note;
    if (cmd.PersistentFlags().Lookup(flag->name) == flag) {
      note = "Applies to every command below this one as well.";
    }
    if (inherited.Lookup(flag->name) != nullptr) {
      note += std::string(note.empty() ? "" : " ") + "On this command it takes the place of the inherited " +
              Bold("--" + flag->name) + ".";
    }
    out += FlagEntry(*flag, note);
  }
  return out.empty() ? "" : ".PP\nFlags:\n" + out;
}

std::string InheritedFlags(cli::Command& cmd) {
  const cli::FlagSet& own = cmd.Flags();
  const cli::FlagSet& ownPersistent = cmd.PersistentFlags();
  std::string items;
  for (const cli::Flag* flag : SortedFlags({&cmd.InheritedFlags()})) {
    if (own.Lookup(flag->name) != nullptr || ownPersistent.Lookup(flag->name) != nullptr) continue;
    std::string item = FlagLabel(*flag) + " (";
    const cli::Command* owner = Owner(cmd, flag);
    if (owner == nullptr || owner->Parent() == nullptr) {
      item += "global, see \\fBOPTIONS\\fR";
    } else {
      item += "from " + Bold(owner->Name());
    }
    if (flag->required) item += "; required";
    items += (items.empty() ? "" : ";\n") + item + ")";
  }
  return items.empty() ? "" : ".PP\nInherited flags:\n" + items + ".\n";
}

}  // namespace

std::string CommandsSection(cli::Command& root, std::string_view program) {
  std::string out = ".SH COMMANDS\n";
  for (cli::Command* cmd : DocumentedCommands(root)) {
    const cli::CommandFields& fields = cmd->Fields();
    out += ".SS \"" + Escape(InvocationPath(*cmd, program)) + "\"\n";
    out += Synopsis(*cmd, program);
    const std::string description = Block(fields.longDesc.empty() ? fields.shortDesc : fields.longDesc);
    if (!description.empty()) out += ".PP\n" + description;
    out += GroupNote(*cmd);
    if (cmd->Runnable() && fields.passArgsRaw) {
      out += ".PP\nIts flags are not parsed: every word after the command is passed on unchanged.\n";
    }
    out += Example(*cmd);
    out += OwnFlags(*cmd);
    out += InheritedFlags(*cmd);
  }
  return out;
}

std::string OptionsSection(cli::Command& root) {
  std::string out =
      ".SH OPTIONS\n"
      "Every command accepts these flags.\n"
      ".TP\n" +
      Bold("-h") + ", " + Bold("--help") +
      "\n"
      "Prints the help of the command on standard output and exits 0;\n"
      "nothing runs and no privilege is needed.\n";
  for (const cli::Flag* flag : SortedFlags({&root.PersistentFlags(), &root.Flags()})) {
    out += FlagEntry(*flag, "");
  }
  return out;
}

}  // namespace manpage
