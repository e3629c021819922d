// Commands as data, and the one operation that runs a command line against a
// tree of them. Lookup, parsing, dispatch, help and completion requests are
// functions over these records and write only to the injected sinks.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/flag.h"
#include "cli/sink.h"

namespace cli {

class Command;
using Args = std::vector<std::string>;

// Run operations and validators report an expected failure by returning
// false with *err set; the layer prints it (the "Error:" report) and the
// execution fails. The tool's own run operations end the process themselves.
using RunFn = std::function<bool(Command& cmd, const Args& args, std::string* err)>;
using PreRunFn = std::function<void(Command& cmd, const Args& args)>;
using ArgsFn = std::function<bool(Command& cmd, const Args& args, std::string* err)>;

// The answer to a completion request: candidate lines ("value" or
// "value\tdescription") and the directive bits that tell the shell script
// what to do with them.
using ShellCompDirective = unsigned;
inline constexpr ShellCompDirective SHELL_COMP_DIRECTIVE_DEFAULT = 0;
inline constexpr ShellCompDirective SHELL_COMP_DIRECTIVE_ERROR = 1;
inline constexpr ShellCompDirective SHELL_COMP_DIRECTIVE_NO_SPACE = 2;
inline constexpr ShellCompDirective SHELL_COMP_DIRECTIVE_NO_FILE_COMP = 4;
inline constexpr ShellCompDirective SHELL_COMP_DIRECTIVE_FILTER_FILE_EXT = 8;
inline constexpr ShellCompDirective SHELL_COMP_DIRECTIVE_FILTER_DIRS = 16;

struct Completions {
  std::vector<std::string> candidates{};
  ShellCompDirective directive = SHELL_COMP_DIRECTIVE_DEFAULT;
};

// A command's own completion function: given its positional arguments and
// the partial word, its candidates are appended and its directive replaces
// the one reached so far.
using CompleteFn =
    std::function<Completions(Command& cmd, const Args& args, std::string_view toComplete)>;

// The outputs of one execution, and where completion debug lines go.
struct IO {
  Sink* out = nullptr;
  Sink* err = nullptr;
  // Appends one completion debug line to the file the user asked for, if any.
  // May be empty: then debug lines go to standard error only.
  std::function<void(std::string_view line)> debugFile{};
};

// The texts and run operation of a command, for designated initialisation:
//   cli::Command getmacCmd({.use = "getmac", .shortDesc = "...", .run = RunGetmac});
struct CommandFields {
  std::string use{};
  std::string shortDesc{};
  std::string longDesc{};
  std::string example{};
  RunFn run{};
  PreRunFn persistentPreRun{};
  ArgsFn args{};
  std::vector<std::string> aliases{};
  bool hidden = false;
  bool passArgsRaw = false;
  bool hideFlagsInUsage = false;
  CompleteFn complete{};
  // The root only: further names the program is installed under. Completion
  // scripts register for these as well as for the root's name.
  std::vector<std::string> programNames{};
};

struct AutomaticCommands;  // help, completion and __complete of one root

class Command {
 public:
  explicit Command(CommandFields fields);
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;
  ~Command();

  // Definition, used at start-up.
  void AddCommand(Command* child);  // appended; child's parent set
  void RemoveCommand(Command* child);
  FlagSet& Flags() { return flags_; }
  FlagSet& PersistentFlags() { return persistentFlags_; }
  bool MarkFlagRequired(std::string_view name) { return flags_.MarkRequired(name); }
  bool MarkPersistentFlagRequired(std::string_view name) {
    return persistentFlags_.MarkRequired(name);
  }

  // Reading.
  std::string_view Name() const;  // the use text up to its first space
  std::string CommandPath() const;
  Command* Parent() const { return parent_; }
  Command& Root();
  const std::vector<Command*>& Commands() const { return children_; }
  bool Runnable() const { return static_cast<bool>(fields_.run); }
  const CommandFields& Fields() const { return fields_; }
  const IO& Io() { return *Root().io_; }  // valid during Execute

  // The flag sets of the layer's model.
  FlagSet& InheritedFlags();  // ancestors' persistent flags, nearest first
  FlagSet& MergedFlags();     // own, own persistent, inherited
  FlagSet LocalFlags();       // views shown by help
  FlagSet GlobalFlags();

 private:
  friend bool Execute(Command& root, const Args& args, const IO& io);
  friend class Layer;  // the implementation's internal helper, if it wants one

  CommandFields fields_;
  Command* parent_ = nullptr;
  std::vector<Command*> children_;
  bool childrenSorted_ = false;
  std::size_t commandsMaxNameLen_ = 0;
  FlagSet flags_;
  FlagSet persistentFlags_;
  FlagSet inheritedFlags_;
  FlagSet mergedFlags_;
  const IO* io_ = nullptr;
  std::unique_ptr<AutomaticCommands> automatic_;  // on a root, once executed
  bool helpFlag_ = false;                         // the automatic help flag's variable
  std::string matchedName_;                          // the name or alias lookup matched
};

// Prepares the tree (help, completion, __complete), looks the command up,
// parses its flags and runs it, in the layer's fixed order. Returns false when
// an error was reported on io.err (the caller then exits with status 1); true
// when help was printed or the run operation returned without error.
bool Execute(Command& root, const Args& args, const IO& io);

// Quoting as the layer's messages use it. Quote: "text" with escapes;
// QuoteByte: 'x'; QuoteList: [`a` `b`], each element %q-quoted instead when
// it cannot be back-quoted.
std::string Quote(std::string_view text);
std::string QuoteByte(unsigned char c);
std::string QuoteList(const Args& list);

}  // namespace cli
