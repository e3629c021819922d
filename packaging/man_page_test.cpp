// The page documents every flag exactly as --help shows it (label and
// default), for a small tree with the awkward cases and for the tool's own
// tree, lists every row of the exit-status table, and opens DIAGNOSTICS with
// the error a first installation meets.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/exit_status.h"
#include "cli/automatic_commands.h"
#include "cli/command.h"
#include "cli/sink.h"
#include "packaging/man_page.h"
#include "packaging/roff.h"
#include "tov_privileged_cmd/cmd/root_command.h"
#include "tov_privileged_cmd/cmd/tov_helper.h"

namespace {

constexpr std::string_view PROGRAM = "prog";

bool Runs(cli::Command&, const cli::Args&, std::string*) { return true; }

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;) {
    text.replace(at, from.size(), to);
    at = text.find(from, at + to.size());
  }
  return text;
}

// Roff as a reader sees it: no font changes, plain hyphens and quotes.
std::string Plain(std::string text) {
  for (std::string_view font : {"\\fB", "\\fR", "\\fI"}) text = ReplaceAll(text, font, "");
  text = ReplaceAll(text, "\\-", "-");
  return ReplaceAll(text, "\\(dq", "\"");
}

// A flag as one of the texts states it: by label, its default if it shows one.
using Flags = std::map<std::string, std::optional<std::string>>;

// The flag lines of one section of a help text ("Flags:", "Global Flags:").
Flags HelpFlags(const std::string& help, const std::string& heading) {
  Flags flags;
  bool in = false;
  std::string label;
  std::string description;
  auto finish = [&] {
    if (label.empty()) return;
    const std::size_t at = description.rfind(" (default ");
    std::optional<std::string> value;
    if (at != std::string::npos && description.ends_with(")")) {
      value = description.substr(at + 10, description.size() - at - 11);
      if (value->starts_with('"')) {
        // Unquoted: help quotes with escapes, the page with roff's quotes.
        value = ReplaceAll(value->substr(1, value->size() - 2), "\\\"", "\"");
        value = ReplaceAll(*value, "\\\\", "\\");
      }
    }
    flags[label] = value;
    label.clear();
  };
  for (const std::string_view view : manpage::Lines(help)) {
    const std::string line(view);
    if (line == heading) {
      in = true;
    } else if (in && (line.starts_with("  -") || line.starts_with("      --"))) {
      finish();
      const std::size_t start = line.find('-');
      const std::size_t gap = line.find("   ", start);
      label = line.substr(start, gap - start);
      description = line.substr(line.find_first_not_of(' ', gap));
    } else if (in && line.starts_with("       ")) {
      description += "\n" + line.substr(line.find_first_not_of(' '));
    } else if (in) {
      break;
    }
  }
  finish();
  return flags;
}

// The flags of one command's entry in the page.
struct PageFlags {
  Flags own;              // ".TP" entries under "Flags:"
  Flags replacing;        // those of them that take an inherited flag's place
  Flags inherited;        // the "Inherited flags:" list (no defaults there)
};

PageFlags EntryFlags(const std::string& entry) {
  PageFlags page;
  const std::string plain = Plain(entry);
  const std::vector<std::string_view> lines = manpage::Lines(plain);
  std::string label;
  bool inherited = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string line(lines[i]);
    if (line == ".TP" && i + 1 < lines.size()) {
      label = lines[++i];
      page.own[label];
    } else if (line.starts_with("Type: ") && !label.empty()) {
      const std::size_t at = line.find("; default: \"");
      if (at != std::string::npos) {
        std::size_t end = line.find("\"; required", at + 12);
        if (end == std::string::npos) end = line.rfind('"');
        page.own[label] = line.substr(at + 12, end - at - 12);
      }
    } else if (line.starts_with("On this command it takes the place of the inherited")) {
      page.replacing[label] = page.own[label];
    } else if (line == "Inherited flags:") {
      inherited = true;
    } else if (inherited && line.find(" (") != std::string::npos) {
      page.inherited[line.substr(0, line.find(" ("))];
    }
  }
  return page;
}

Flags LongNames(const Flags& flags) {
  Flags names;
  for (const auto& [label, value] : flags) names[label.substr(label.find("--"))] = value;
  return names;
}

std::string HelpOf(cli::Command& root, const std::string& invocation) {
  cli::Args args;
  std::size_t at = PROGRAM.size();
  while (at < invocation.size()) {
    const std::size_t next = invocation.find(' ', at + 1);
    args.push_back(invocation.substr(at + 1, next - at - 1));
    at = next;
  }
  args.push_back("--help");
  cli::StringSink out;
  cli::StringSink err;
  EXPECT_TRUE(cli::Execute(root, args, cli::IO{.out = &out, .err = &err}).ok);
  return out.text;
}

// Every flag help shows has the same label and default in the page, and the
// page shows no other flag but the own flags an inherited one hides in help.
void ExpectPageFlagsAreHelpFlags(cli::Command& root) {
  cli::PrepareAutomaticCommands(root);
  {
    SCOPED_TRACE("OPTIONS");
    const std::string help = HelpOf(root, std::string(PROGRAM));
    Flags options = EntryFlags(manpage::OptionsSection(cli::DescribeCommand(root))).own;
    EXPECT_EQ(options.erase("-h, --help"), 1u);
    Flags local = HelpFlags(help, "Flags:");
    EXPECT_EQ(local.erase("-h, --help"), 1u);
    EXPECT_EQ(options, local) << help;
  }
  const auto commands = manpage::DocumentedCommands(root, PROGRAM);
  ASSERT_FALSE(commands.empty());
  std::size_t compared = 0;  // flag lines of help that were looked for in the page
  for (const manpage::DocumentedCommand& cmd : commands) {
    SCOPED_TRACE(cmd.commandLine);
    const std::string help = HelpOf(root, cmd.commandLine);
    Flags local = HelpFlags(help, "Flags:");
    ASSERT_EQ(local.erase("-h, --help"), 1u) << help;
    const Flags global = HelpFlags(help, "Global Flags:");
    compared += local.size() + global.size();
    PageFlags page = EntryFlags(manpage::CommandsSection({cmd}));
    for (const auto& [label, value] : page.replacing) {
      EXPECT_EQ(LongNames(global).count(label.substr(label.find("--"))), 1u) << label;
      page.own.erase(label);
    }
    EXPECT_EQ(page.own, local) << help;
    Flags shownGlobal = global;
    for (const auto& [name, value] : LongNames(page.replacing)) {
      std::erase_if(shownGlobal, [&](const auto& flag) { return flag.first.ends_with(name); });
    }
    Flags globalLabels;
    for (const auto& [label, value] : shownGlobal) globalLabels[label];
    EXPECT_EQ(page.inherited, globalLabels) << help;
  }
  EXPECT_GT(compared, commands.size());
}

TEST(ManPageFlags, SmallTreeAgreesWithHelp) {
  bool verbose = false;
  bool loud = false;
  bool yes = false;
  bool secret = false;
  std::string path;
  std::string nic;
  std::string note;
  cli::Command root({.use = "tool", .shortDesc = "a tool"});
  cli::Command group({.use = "grp", .shortDesc = "a group"});
  cli::Command leaf({.use = "leaf <name>", .shortDesc = "a leaf", .run = Runs});
  cli::Command plain({.use = "plain", .shortDesc = "no flags of its own", .run = Runs});
  root.AddCommand(&group);
  root.AddCommand(&plain);
  group.AddCommand(&leaf);
  root.PersistentFlags().DefineBool(&verbose, "verbose", 'v', false, "more output");
  group.PersistentFlags().DefineText(&path, "path", 'p', "/srv", "where");
  group.MarkPersistentFlagRequired("path");
  leaf.Flags().DefineText(&nic, "nic", 'n', "", "the device\nits second line");
  leaf.Flags().DefineBool(&yes, "yes", 'y', true, "assume yes");
  leaf.Flags().DefineBool(&loud, "verbose", 'V', false, "the leaf's own verbose");
  leaf.Flags().DefineBool(&secret, "secret", false, "never shown")->hidden = true;
  leaf.Flags().DefineText(&note, "note", "say \"hi\"", "a default that needs quoting");
  ExpectPageFlagsAreHelpFlags(root);

  // The cases above are all present in the page.
  const auto commands = manpage::DocumentedCommands(root, PROGRAM);
  const std::string page = Plain(manpage::CommandsSection(commands));
  for (std::string_view expected :
       {"-y, --yes\nassume yes\n.br\nType: bool; default: \"true\".",
        "-p, --path string\nwhere\n.br\nType: string; default: \"/srv\"; required.\nApplies to",
        "-V, --verbose\nthe leaf's own verbose\n.br\nType: bool.\nOn this command it takes",
        "-p, --path string (from grp; required)"}) {
    EXPECT_NE(page.find(expected), std::string::npos) << expected << "\n" << page;
  }
  EXPECT_EQ(page.find("secret"), std::string::npos);
}

TEST(ManPageFlags, ToolTreeAgreesWithHelp) { ExpectPageFlagsAreHelpFlags(commands::BuildTree()); }

// The section between ".SH \"EXIT STATUS\"" and the next section.
std::string ExitStatusOfPage(cli::Command& root) {
  cli::PrepareAutomaticCommands(root);
  const std::string page = manpage::ManPage(root, manpage::BuildFacts{.program = std::string(PROGRAM),
                                                              .version = "1",
                                                              .installGroup = "g",
                                                              .trustedPath = "/bin"});
  const std::size_t start = page.find(".SH \"EXIT STATUS\"\n");
  const std::size_t end = page.find("\n.SH ", start + 1);
  EXPECT_NE(start, std::string::npos);
  return page.substr(start, end + 1 - start);
}

TEST(ManPageExitStatus, ListsEveryRowOfTheTable) {
  const std::string section = ExitStatusOfPage(commands::BuildTree());
  // The program's own status, then each row, in the table's order.
  std::string expected = ".SH \"EXIT STATUS\"\n.TP\nthe program's own status (0 to 255)\n"
                         "The command ran its program, which exited normally.\n";
  for (const base::ExitStatusMeaning& row : base::EXIT_STATUS_TABLE) {
    expected += ".TP\n.B " + std::to_string(static_cast<int>(row.status)) + "\n" +
                std::string(row.meaning) + "\n";
  }
  EXPECT_EQ(Plain(section), expected);
}

TEST(ManPageExitStatus, CommandNamesAreBoldAsWholeWords) {
  const std::string section = ExitStatusOfPage(commands::BuildTree());
  for (std::string_view bold :
       {"or \\fBtov_helper\\fR refused", "a \\fBhelp\\fR or \\fBcompletion\\fR command",
        "\n\\fBprestage disable_hugepages\\fR completed.\n", "\nHelp was printed"}) {
    EXPECT_NE(section.find(bold), std::string::npos) << bold << "\n" << section;
  }
}

// The first entry of DIAGNOSTICS is the error a new installation meets first:
// the caller cannot execute the tool. It names the cause and the fix with
// this build's group.
TEST(ManPageDiagnostics, PermissionDeniedComesFirstWithItsCauseAndFix) {
  cli::Command& root = commands::BuildTree();
  cli::PrepareAutomaticCommands(root);
  const std::string page = Plain(manpage::ManPage(
      root, {.program = "tov_privileged_cmd", .version = "1", .installGroup = "tovgrp", .trustedPath = "/bin"}));
  const std::size_t section = page.find(".SH DIAGNOSTICS\n");
  ASSERT_NE(section, std::string::npos);
  const std::size_t first = page.find(".TP\n", section);
  const std::size_t second = page.find(".TP\n", first + 1);
  ASSERT_LT(second, page.find("\n.SH ", section + 1));
  const std::string entry = page.substr(first, second - first);
  for (std::string_view phrase :
       {"sudo: unable to execute /usr/bin/tov_privileged_cmd: Permission denied",
        "not in its group tovgrp", "usermod -aG tovgrp ACCOUNT", "next login",
        "restart its service"}) {
    EXPECT_NE(entry.find(phrase), std::string::npos) << phrase << "\n" << entry;
  }
  // The tool's own first failure follows it.
  EXPECT_EQ(page.find(".TP\n" + std::string(commands::PRIVILEGE_STEP_FAILED), second), second);
}

// The whole page of the tool, as a reader sees it (no font changes).
std::string ToolPage() {
  cli::Command& root = commands::BuildTree();
  cli::PrepareAutomaticCommands(root);
  return Plain(manpage::ManPage(
      root, {.program = "tov_privileged_cmd", .version = "1", .installGroup = "tovgrp", .trustedPath = "/bin"}));
}

// The part of `page` from `start` to the next section heading.
std::string SectionOf(const std::string& page, std::string_view start) {
  const std::size_t at = page.find(start);
  EXPECT_NE(at, std::string::npos) << start;
  if (at == std::string::npos) return "";
  return page.substr(at, page.find("\n.SH ", at + 1) - at);
}

// What --verbose does reads the same in OPTIONS, under the flag, as in
// DESCRIPTION.
TEST(ManPageOptions, VerboseSaysWhatDescriptionSays) {
  const std::string page = ToolPage();
  const std::string effect = Plain(manpage::VerboseEffect());
  ASSERT_FALSE(effect.empty());
  EXPECT_NE(SectionOf(page, ".SH DESCRIPTION\n").find("--verbose\n" + effect), std::string::npos) << page;
  const std::string options = SectionOf(page, ".SH OPTIONS\n");
  const std::size_t flag = options.find(".TP\n-v, --verbose\n");
  ASSERT_NE(flag, std::string::npos) << options;
  EXPECT_NE(options.find("--verbose\n" + effect, flag), std::string::npos) << options;
}

// DIAGNOSTICS explains what a caller meets besides the tool's own errors:
// sudo's word for a program that is not installed, and the lines tov_helper
// writes on standard output, shown as the tool writes them.
TEST(ManPageDiagnostics, SudosCommandNotFoundAndTheHelpersArgumentLines) {
  const std::string diagnostics = SectionOf(ToolPage(), ".SH DIAGNOSTICS\n");
  EXPECT_NE(diagnostics.find(".TP\nsudo: <program>: command not found\nStatus 1, from sudo"),
            std::string::npos)
      << diagnostics;
  const std::string quoted = commands::InterpreterArgs("tov_helper", {"my id"}).at(1);
  for (const std::string& phrase :
       {std::string(".TP\nArg value {<word>}\nOn standard output"), "(Arg value {" + quoted + "})"}) {
    EXPECT_NE(diagnostics.find(phrase), std::string::npos) << phrase << "\n" << diagnostics;
  }
}

// The checklist of a failed privilege step names the causes that can give
// it, which the --verbose line names too, and not the group: a caller
// outside it is refused by the kernel before the tool runs.
TEST(ManPageDiagnostics, APrivilegeStepFailureListsOnlyCausesThatGiveIt) {
  const std::string page = ToolPage();
  const std::size_t start = page.find(".TP\n" + std::string(commands::PRIVILEGE_STEP_FAILED));
  ASSERT_NE(start, std::string::npos);
  const std::string entry = page.substr(start, page.find(".TP\n", start + 1) - start);
  for (std::string_view phrase : {"--verbose", "Privilege step failed", "set-user-id bit, mode 4750", "nosuid",
                                  "NoNewPrivs: 1", "TracerPid", "CAP_SETUID and CAP_SETGID"}) {
    EXPECT_NE(entry.find(phrase), std::string::npos) << phrase << "\n" << entry;
  }
  for (std::string_view phrase : {"you are in", "your group", "usermod"}) {
    EXPECT_EQ(entry.find(phrase), std::string::npos) << phrase << "\n" << entry;
  }
}

}  // namespace
