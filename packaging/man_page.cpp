// The page around the command entries: what the tool is and its exit
// statuses; the administrator's sections are in host_sections.cpp and
// operation_sections.cpp. The facts that vary by build (group, search path,
// whether the helper script is verified) come from the build itself.
#include "packaging/man_page.h"

#include "base/exit_status.h"
#include "packaging/roff.h"

namespace manpage {

namespace {

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string Header(const cli::CommandHelp& root, const BuildFacts& s) {
  return ".\\\" Written at build time from the command tree by gen_manpage; do not edit.\n"
         ".TH " + Escape(Upper(s.program)) +
         " 1 \"\" \"" + Escape(s.program + " " + s.version) + "\" \"User Commands\"\n"
         ".nh\n"
         ".SH NAME\n" +
         Escape(s.program) + " \\- " + Escape(root.shortDescription) + "\n";
}

std::string Synopsis(const BuildFacts& s) {
  const std::string program = Bold(s.program);
  return ".SH SYNOPSIS\n" + program + " \\fIcommand\\fR [\\fIsubcommand\\fR] [\\fIflags\\fR] [\\fIarguments\\fR]\n"
         ".br\n" + program + " " + Bold("help") + " [\\fIcommand\\fR ...]\n"
         ".br\n" + program + " \\fIcommand\\fR " + Bold("--help") + "\n";
}

// The groups, which print their help when named alone.
std::string GroupList(const std::vector<DocumentedCommand>& commands) {
  std::vector<std::string> names;
  for (const DocumentedCommand& cmd : commands) {
    if (!cmd.help.runnable && !cmd.help.commands.empty()) names.push_back(Bold(cmd.help.name));
  }
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    list += i == 0 ? "" : i + 1 < names.size() ? ", " : " and ";
    list += names[i];
  }
  return list;
}

std::string Description(const cli::CommandHelp& root,
                        const std::vector<DocumentedCommand>& commands, const BuildFacts& s) {
  std::string out =
      ".SH DESCRIPTION\n" + Bold(s.program) +
      "\n"
      "is the one door through which the tov framework's service account does\n"
      "privileged work on its host: power control, disk and hardware inspection,\n"
      "a few file operations, kernel package removal, a pre\\-staging step, and\n"
      "running the framework's helper script after checking its signature.\n"
      ".PP\n"
      "Each command stands for one fixed argument vector of one system program.\n"
      "The tool parses its command line, makes its user and group ids 0, runs the\n"
      "program through\n"
      ".BR sudo (8)\n"
      "with its own standard output and standard error and the null device as\n"
      "standard input, waits for it, and exits with the program's exit status.\n"
      "It keeps no state, reads no configuration file, and writes nothing but its\n"
      "standard output and standard error.\n"
      ".PP\n"
      "One invocation runs one command, in this order: the command named by the\n"
      "words of the command line is found and every flag is parsed (an error ends\n"
      "with status 1); help asked for with \\fB\\-h\\fR or \\fB\\-\\-help\\fR, or a\n"
      "group named without a command, is printed on standard output (status 0,\n"
      "nothing runs); for a command that runs, the \\fIprivilege step\\fR sets the\n"
      "user and group ids to 0 (status 99 when it cannot); then missing required\n"
      "flags are reported (status 1), the command checks its flag values\n"
      "(status 2), and runs its program.\n";
  const std::string groups = GroupList(commands);
  if (!groups.empty()) out += ".PP\nThe groups " + groups + " only hold other commands.\n";
  if (root.name != s.program) {
    out += ".PP\nHelp and completion texts call the program " + Bold(root.name) +
           ", the name of its root command; the completion scripts installed with the tool\n"
           "complete both that name and " + Bold(s.program) + ".\n";
  }
  out +=
      ".PP\n"
      "Log lines are JSON objects, one per line, on standard error, with the\n"
      "members level, error, time and message;\n" + Bold("--verbose") + "\n" + VerboseEffect() + "\n";
  return out;
}

std::string SeeAlso() {
  return ".SH \"SEE ALSO\"\n"
         ".BR sudo (8),\n"
         ".BR sudoers (5),\n"
         ".BR journalctl (1),\n"
         ".BR setpriv (1),\n"
         ".BR usermod (8),\n"
         ".BR dpkg\\-statoverride (1)\n";
}

bool IsWordByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

// The length of the longest command path below the root ("prestage
// disable_hugepages") that `text` starts with as whole words; 0 for none.
std::size_t CommandNameAt(std::string_view text, const std::vector<std::string>& paths) {
  std::size_t longest = 0;
  for (const std::string& path : paths) {
    if (path.size() <= longest || !text.starts_with(path)) continue;
    if (text.size() == path.size() || !IsWordByte(text[path.size()])) longest = path.size();
  }
  return longest;
}

// One line of plain text, the command names in it set in bold.
std::string WithCommandsInBold(std::string_view line, const std::vector<std::string>& paths) {
  std::string out;
  std::size_t plain = 0;  // start of the text not yet written
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (i > 0 && IsWordByte(line[i - 1])) continue;
    const std::size_t name = CommandNameAt(line.substr(i), paths);
    if (name == 0) continue;
    out += Escape(line.substr(plain, i - plain)) + Bold(line.substr(i, name));
    plain = i + name;
    i = plain - 1;
  }
  return GuardedLine(out + Escape(line.substr(plain)));
}

// The paths below the root of the commands help lists, for WithCommandsInBold.
std::vector<std::string> CommandPaths(const std::vector<DocumentedCommand>& commands,
                                      std::string_view program) {
  std::vector<std::string> paths;
  for (const DocumentedCommand& cmd : commands) {
    paths.push_back(cmd.commandLine.substr(program.size() + 1));
  }
  return paths;
}

}  // namespace

std::string VerboseEffect() {
  return "raises the log level to debug, at which a program that could not be started\n"
         "(status 255) is explained by one line with the message \"Program not started\"\n"
         "(or \"Program not waited for\") and the cause in error.";
}

std::string ExitStatusSection(const std::vector<DocumentedCommand>& commands,
                              std::string_view program) {
  const std::vector<std::string> paths = CommandPaths(commands, program);
  std::string out =
      ".SH \"EXIT STATUS\"\n"
      ".TP\n"
      "\\fIthe program's own status\\fR (0 to 255)\n"
      "The command ran its program, which exited normally.\n";
  for (const base::ExitStatusMeaning& row : base::EXIT_STATUS_TABLE) {
    out += ".TP\n.B " + std::to_string(static_cast<int>(row.status)) + "\n";
    for (std::string_view line : Lines(row.meaning)) out += WithCommandsInBold(line, paths) + "\n";
  }
  return out;
}

std::string ManPage(cli::Command& root, const BuildFacts& build) {
  const cli::CommandHelp rootHelp = cli::DescribeCommand(root);
  const std::vector<DocumentedCommand> commands = DocumentedCommands(root, build.program);
  return Header(rootHelp, build) + Synopsis(build) +
         Description(rootHelp, commands, build) + OptionsSection(rootHelp) +
         CommandsSection(commands) + ExitStatusSection(commands, build.program) +
         DeploymentSection(build) + SecuritySection(build) + SystemLogSection() +
         DiagnosticsSection(build) + EnvironmentSection() + FilesSection(build) + ExamplesSection() +
         SeeAlso();
}

}  // namespace manpage
