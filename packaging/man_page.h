// The manual page tov_privileged_cmd(1), written from the command tree that
// the tool itself runs, so its commands and flags cannot drift from --help.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "cli/help.h"
#include "tov_privileged_cmd/cmd/tov_helper_sign.h"

namespace manpage {

// What the page says about one build of the tool.
struct BuildFacts {
  std::string program;       // the installed file name
  std::string version;       // the project's version
  std::string installGroup;  // the group that may run the set-user-id tool
  std::string trustedPath;   // the search path compiled into the tool
  // How the build treats the helper script, as the tool classifies it.
  commands::HelperSignature helperSignature = commands::HelperSignature::Real;
};

// One command the page documents: what help shows of it, and how it is
// invoked through the installed file ("tov_privileged_cmd files stat").
struct DocumentedCommand {
  std::string commandLine;
  cli::CommandHelp help;
};

// The commands help lists, depth first, children sorted by name.
std::vector<DocumentedCommand> DocumentedCommands(cli::Command& root, std::string_view program);

// What the root's --verbose does, in roff, as DESCRIPTION and OPTIONS both
// say it after the flag's name.
std::string VerboseEffect();

// The COMMANDS and OPTIONS sections.
std::string CommandsSection(const std::vector<DocumentedCommand>& commands);
std::string OptionsSection(const cli::CommandHelp& root);

// The EXIT STATUS section, from the tool's table of statuses; the commands
// a meaning names are set in bold.
std::string ExitStatusSection(const std::vector<DocumentedCommand>& commands,
                              std::string_view program);

// The sections around the commands that an administrator reads: how to
// deploy the tool, what it guarantees, its records in the system log, the
// messages it can end with, its environment and files, and everyday uses.
std::string DeploymentSection(const BuildFacts& build);
std::string SecuritySection(const BuildFacts& build);
std::string SystemLogSection();
std::string DiagnosticsSection(const BuildFacts& build);
std::string EnvironmentSection();
std::string FilesSection(const BuildFacts& build);
std::string ExamplesSection();

// The records SYSTEM LOG shows, after their header: user nobody on pts/0 in
// /tmp/work, without a login id, running getmac --nic lo, then files rm
// --path -rf, two runs with their run ids. A test writes the same records
// with the audit code.
inline constexpr std::string_view EXAMPLE_START_RUN_ID = "5c2e9a70b41fd836";
inline constexpr std::string_view EXAMPLE_REFUSAL_RUN_ID = "e07b3d19a6c4528f";
inline constexpr std::string_view EXAMPLE_START_RECORD =
    "nobody(65534) : RUN=5c2e9a70b41fd836 ; LOGINUID=unset ; TTY=pts/0 ; PWD=/tmp/work ; "
    "COMMAND=getmac ; PROGRAM=/usr/bin/sudo ; ARGV=sudo cat /sys/class/net/lo/address";
inline constexpr std::string_view EXAMPLE_REFUSAL_RECORD =
    "nobody(65534) : RUN=e07b3d19a6c4528f ; LOGINUID=unset ; TTY=pts/0 ; PWD=/tmp/work ; "
    "COMMAND=files rm ; REFUSED=--path must not begin with \"-\"";

// The usage of the auditor's check shipped with the examples
// (packaging/examples/tov-audit-check), as SYSTEM LOG shows it; a test
// compares it with the script's own.
inline constexpr std::string_view AUDIT_CHECK_USAGE = "tov-audit-check [--grace SECONDS] FILE...";

// The whole page, roff with man(7) macros.
std::string ManPage(cli::Command& root, const BuildFacts& build);

}  // namespace manpage
