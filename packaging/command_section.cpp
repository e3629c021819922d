// The COMMANDS and OPTIONS sections: one entry per command help lists, with
// its own flags (type, default, required) and the flags it inherits, all as
// help describes them.
#include <algorithm>
#include <string>
#include <vector>

#include "packaging/man_page.h"
#include "packaging/roff.h"

namespace manpage {

namespace {

// The automatic help flag is described once, under OPTIONS.
bool Documented(const cli::FlagHelp& flag) { return flag.name != "help"; }

// "-c, --format string", as help shows it.
std::string RoffLabel(const cli::FlagHelp& flag) {
  std::string label;
  if (flag.shorthand != 0) label += Bold(std::string{'-', flag.shorthand}) + ", ";
  label += Bold("--" + flag.name);
  if (!flag.valueType.empty()) label += " \\fI" + Escape(flag.valueType) + "\\fR";
  return label;
}

std::string FlagFacts(const cli::FlagHelp& flag) {
  std::string facts = "Type: " + Escape(flag.typeName);
  if (flag.defaultText) facts += "; default: \\(dq" + Escape(*flag.defaultText) + "\\(dq";
  if (flag.required) facts += "; required";
  return facts + ".";
}

// A description as filled text: the line breaks help keeps are not needed.
std::string FilledText(std::string_view text) {
  std::string out;
  for (std::string_view line : Lines(text)) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (!line.empty()) out += TextLine(line) + "\n";
  }
  return out;
}

std::string FlagEntry(const cli::FlagHelp& flag, std::string_view note) {
  std::string out = ".TP\n" + RoffLabel(flag) + "\n" + FilledText(flag.description);
  out += ".br\n";
  out += FlagFacts(flag);
  if (!note.empty()) {
    out += '\n';
    out += note;
  }
  out += '\n';
  return out;
}

std::string Synopsis(const DocumentedCommand& cmd) {
  const cli::CommandHelp& help = cmd.help;
  const std::string path = Bold(cmd.commandLine);
  std::string out;
  if (help.runnable) {
    const std::string flags = help.flagsInUseLine ? " [\\fIflags\\fR]" : "";
    out += path + Escape(help.useArguments) + flags + "\n";
  }
  if (!help.commands.empty()) {
    if (!out.empty()) out += ".br\n";
    out += path + " \\fIcommand\\fR\n";
  }
  return out;
}

std::string GroupNote(const cli::CommandHelp& help) {
  if (help.commands.empty() || help.runnable) return "";
  std::string out = ".PP\nWithout a command, prints its help. Commands: ";
  for (std::size_t i = 0; i < help.commands.size(); ++i) {
    out += Bold(help.commands[i].name) + (i + 1 < help.commands.size() ? ", " : ".\n");
  }
  return out;
}

std::string Example(const cli::CommandHelp& help) {
  if (help.example.empty()) return "";
  std::string out = ".PP\nExample:\n.RS 4\n.nf\n";
  for (std::string_view line : Lines(help.example)) out += TextLine(line) + "\n";
  return out + ".fi\n.RE\n";
}

bool Replaced(const cli::CommandHelp& help, const cli::FlagHelp& flag) {
  return std::any_of(help.replacedFlags.begin(), help.replacedFlags.end(),
                     [&](const cli::FlagHelp& own) { return own.name == flag.name; });
}

// The flags the command defines itself: those help shows under "Flags:",
// and those it hides behind an inherited flag of the same name.
std::string OwnFlags(const cli::CommandHelp& help) {
  std::vector<cli::FlagHelp> flags = help.localFlags;
  flags.insert(flags.end(), help.replacedFlags.begin(), help.replacedFlags.end());
  std::stable_sort(flags.begin(), flags.end(),
                   [](const cli::FlagHelp& a, const cli::FlagHelp& b) { return a.name < b.name; });
  std::string out;
  for (const cli::FlagHelp& flag : flags) {
    if (!Documented(flag)) continue;
    std::string note;
    if (flag.persistent) note = "Applies to every command below this one as well.";
    if (Replaced(help, flag)) {
      note += std::string(note.empty() ? "" : " ") + "On this command it takes the place of the inherited " +
              Bold("--" + flag.name) + ".";
    }
    out += FlagEntry(flag, note);
  }
  return out.empty() ? "" : ".PP\nFlags:\n" + out;
}

// The flags help shows under "Global Flags:", but for those the command
// replaces with its own.
std::string InheritedFlags(const cli::CommandHelp& help) {
  std::string items;
  for (const cli::FlagHelp& flag : help.globalFlags) {
    if (!Documented(flag) || Replaced(help, flag)) continue;
    std::string item = RoffLabel(flag) + " (";
    item += flag.definedBy.empty() ? "global, see \\fBOPTIONS\\fR" : "from " + Bold(flag.definedBy);
    if (flag.required) item += "; required";
    items += (items.empty() ? "" : ";\n") + item + ")";
  }
  return items.empty() ? "" : ".PP\nInherited flags:\n" + items + ".\n";
}

std::string CommandEntry(const DocumentedCommand& cmd) {
  const cli::CommandHelp& help = cmd.help;
  std::string out = ".SS \"" + Escape(cmd.commandLine) + "\"\n" + Synopsis(cmd);
  const std::string description = Block(help.description);
  if (!description.empty()) out += ".PP\n" + description;
  out += GroupNote(help);
  if (help.runnable && help.takesRawArguments) {
    out += ".PP\nIts flags are not parsed: every word after the command is passed on unchanged.\n";
  }
  return out + Example(help) + OwnFlags(help) + InheritedFlags(help);
}

}  // namespace

std::string CommandsSection(const std::vector<DocumentedCommand>& commands) {
  std::string out = ".SH COMMANDS\n";
  for (const DocumentedCommand& cmd : commands) out += CommandEntry(cmd);
  return out;
}

std::string OptionsSection(const cli::CommandHelp& root) {
  std::string out =
      ".SH OPTIONS\n"
      "Every command accepts these flags.\n"
      ".TP\n" +
      Bold("-h") + ", " + Bold("--help") +
      "\n"
      "Prints the help of the command on standard output and exits 0;\n"
      "nothing runs and no privilege is needed.\n";
  for (const cli::FlagHelp& flag : root.localFlags) {
    if (!Documented(flag)) continue;
    // The page says what --verbose does in the same words here as in
    // DESCRIPTION, after its help text.
    out += FlagEntry(flag, flag.name == "verbose" ? Bold("--verbose") + "\n" + VerboseEffect() : "");
  }
  return out;
}

}  // namespace manpage
