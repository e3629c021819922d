// Help and usage texts, and the automatic help command.
//
// What help shows of a command is decided once, by DescribeCommand: its use
// line, descriptions, listed subcommands and flag tables, each flag with its
// label and default. The texts below render that description; the manual
// page renders the same description as roff.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"

namespace cli {

// One line of a flag table.
struct FlagHelp {
  char shorthand = 0;            // 0 when the flag has none
  std::string name{};            // long name, without "--"
  std::string valueType{};       // the type name the label shows; empty for a boolean
  std::string typeName{};        // "bool", "string"
  std::string description{};     // the flag's own text, possibly of several lines
  // The default, unless it is the zero value of the flag's kind (false, the
  // empty text): then help shows none.
  std::optional<std::string> defaultText{};
  bool quoteDefault = false;     // a text flag's default is shown quoted
  bool required = false;
  bool persistent = false;       // the command's own flag applies to its descendants too
  std::string definedBy{};       // an inherited flag: the group defining it; empty for the root
};

// A subcommand as "Available Commands:" lists it.
struct ListedCommand {
  std::string name{};
  std::string shortDescription{};
};

// Everything help shows of one command.
struct CommandHelp {
  std::string path{};            // "demo files stat"
  // The use text after the command's name: empty, or a space and the
  // arguments it names ("help [command]" gives " [command]").
  std::string useArguments{};
  bool runnable = false;         // help shows its use line
  bool flagsInUseLine = false;   // the use line ends with " [flags]"
  bool showsUsage = false;       // help ends with the usage text
  bool takesRawArguments = false;  // its flags are not parsed
  std::string name{};
  std::vector<std::string> aliases{};
  std::string shortDescription{};
  std::string description{};     // long, else short, without trailing white space
  std::string example{};
  std::vector<ListedCommand> commands{};  // listable children, sorted by name
  std::size_t nameColumn = 0;    // width of the name column of that listing
  std::vector<FlagHelp> localFlags{};   // "Flags:", sorted by long name
  std::vector<FlagHelp> globalFlags{};  // "Global Flags:", sorted by long name
  // The command's own flags that an inherited flag of the same long name
  // hides from help (it shows the inherited one), sorted by long name.
  std::vector<FlagHelp> replacedFlags{};
};

// `helpFlag` is the command's automatic help flag when it has one (see
// cli/help_flag.h); it is described with the command's own flags.
CommandHelp DescribeCommand(const Command& cmd, Flag* helpFlag = nullptr);

// "demo greet [flags]".
std::string UseLine(const CommandHelp& help);
// "-n, --name string", "--workdir string", "-v, --verbose".
std::string FlagLabel(const FlagHelp& flag);

// The description, then the usage text for a command that runs or has children.
std::string HelpText(const CommandHelp& help);
std::string HelpText(const Command& cmd, Flag* helpFlag);
// The usage sections; ends with a line break.
std::string UsageText(const CommandHelp& help);
std::string UsageText(const Command& cmd, Flag* helpFlag);
// One line per flag, descriptions starting in a common column.
std::string FlagTable(const std::vector<FlagHelp>& flags);

// The automatic "help [command]" command of `root`.
std::unique_ptr<Command> NewHelpCommand(const Command& root);

}  // namespace cli
