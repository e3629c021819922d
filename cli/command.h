// Commands as data, and the one operation that runs a command line against a
// tree of them. Lookup, parsing, dispatch, help and completion requests are
// functions over these records and write only to the injected sinks.
#pragma once

#include <any>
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
// execution fails. A program's run operation may also end the process itself.
using RunFn = std::function<bool(Command& cmd, const Args& args, std::string* err)>;
using PreRunFn = std::function<void(Command& cmd, const Args& args)>;
using ArgsFn = std::function<bool(Command& cmd, const Args& args, std::string* err)>;

// The answer to a completion request: candidate lines ("value" or
// "value\tdescription") and the directive bits that tell the shell script
// what to do with them. The scripts act on five bits (1 error, 2 no space,
// 4 no file completion, 8 file extensions, 16 directories) and the request
// names each; the layer's own completions give the three below.
using ShellCompDirective = unsigned;
inline constexpr ShellCompDirective SHELL_COMP_DIRECTIVE_DEFAULT = 0;
inline constexpr ShellCompDirective SHELL_COMP_DIRECTIVE_NO_SPACE = 2;
inline constexpr ShellCompDirective SHELL_COMP_DIRECTIVE_NO_FILE_COMP = 4;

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

// What a run operation that writes to the execution's outputs is handed.
struct Call {
  Command& cmd;
  const Args& args;           // the positional arguments
  std::string_view calledAs;  // the name or alias that found the command
  const IO& io;               // its sinks are never null and keep a failure for the result
  Flag* helpFlag;             // the automatic help flag of this run, if any
};
using OutputRunFn = std::function<bool(const Call& call, std::string* err)>;

// What the program hands the run operations of one execution (its settings,
// say). The layer carries it on the root while the execution lasts and
// never looks inside; a run operation reads it through the command it is
// handed (Command::Context).
using ExecutionContext = std::any;

// The texts and run operation of a command, for designated initialisation:
//   cli::Command greetCmd({.use = "greet", .shortDesc = "...", .run = RunGreet});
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
  // In place of `run`, for commands whose output belongs to the execution
  // (help, completion scripts and requests) rather than to a descriptor.
  OutputRunFn runWithOutput{};
};

struct AutomaticCommands;  // help, completion and the completion request of one root
struct ExecutionResult;

class Command {
 public:
  explicit Command(CommandFields fields);
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;
  ~Command();

  // Definition, used at start-up, before the first execution.
  void AddCommand(Command* child);  // appended; child's parent set
  // Sets the child's parent without listing it among the children: a command
  // that lookup reaches only by a rule of its own (the completion request).
  void AddUnlistedCommand(Command* child);
  FlagSet& Flags() { return flags_; }
  FlagSet& PersistentFlags() { return persistentFlags_; }
  const FlagSet& Flags() const { return flags_; }
  const FlagSet& PersistentFlags() const { return persistentFlags_; }
  bool MarkFlagRequired(std::string_view name) { return flags_.MarkRequired(name); }
  bool MarkPersistentFlagRequired(std::string_view name) {
    return persistentFlags_.MarkRequired(name);
  }

  // Reading.
  std::string_view Name() const;  // the use text up to its first space
  std::string CommandPath() const;
  Command* Parent() const { return parent_; }
  Command& Root();
  const Command& Root() const;
  const std::vector<Command*>& Commands() const { return children_; }  // in definition order
  std::vector<Command*> SortedCommands() const;                         // by name, stable
  std::size_t LongestChildName() const;  // over every child, hidden ones too
  bool Runnable() const { return fields_.run || fields_.runWithOutput; }
  const CommandFields& Fields() const { return fields_; }
  // The context of the execution in progress, carried by the root; empty
  // outside an execution.
  const ExecutionContext& Context() const { return Root().context_; }
  // The layer's commands of this root, once its first execution made them.
  const AutomaticCommands* Automatic() const { return automatic_.get(); }

  // The flag sets of the layer's model, made from the tree as it stands
  // (a few flags each, so nothing is kept between calls). The result is a
  // value: keep it in a variable before iterating over its All().
  FlagSet InheritedFlags() const;  // ancestors' persistent flags, nearest first
  FlagSet MergedFlags() const;     // own, own persistent, inherited
  FlagSet LocalFlags() const;      // views shown by help
  FlagSet GlobalFlags() const;

 private:
  // Makes the root's automatic commands on its first execution.
  friend const AutomaticCommands& PrepareAutomaticCommands(Command& root);
  // Sets the root's context for one execution.
  friend ExecutionResult Execute(Command& root, const Args& args, const IO& io, ExecutionContext context);

  CommandFields fields_;
  Command* parent_ = nullptr;
  std::vector<Command*> children_;
  FlagSet flags_;
  FlagSet persistentFlags_;
  std::unique_ptr<AutomaticCommands> automatic_;  // on a root, once executed
  ExecutionContext context_;                      // on a root, during an execution
};

// How one execution ended, for the program to turn into its exit status.
struct ExecutionResult {
  // False when an error was reported on io.err (the program then exits with
  // status 1); true when help was printed or the run operation returned
  // without error.
  bool ok = false;
  // The first write to io.out or io.err that failed, as the sink gave it
  // ("write /dev/stdout: no space left on device"); empty when none did.
  // The layer goes on after it and leaves what it means to the program; a
  // completion script that could not be written also fails the execution.
  std::string writeFailure{};
};

// Looks the command up, parses its flags and runs it, in the layer's fixed
// order. The first execution of a root adds help, completion and the
// completion request to it; every execution starts with every flag of the
// tree at its default, so the same line gives the same result each time.
// `context` is the root's while the execution lasts.
ExecutionResult Execute(Command& root, const Args& args, const IO& io, ExecutionContext context = {});

}  // namespace cli
