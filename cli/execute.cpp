// One execution: find the command and run it in the layer's fixed order. The
// order is a contract with the program: the root's pre-run hook (a privilege
// step, say) runs only for a command that will run, after its flags parsed
// and its arguments passed the validator, and before the required-flag test.
#include <algorithm>
#include <utility>

#include "cli/automatic_commands.h"
#include "cli/help.h"
#include "cli/help_flag.h"
#include "cli/lookup.h"
#include "cli/parse.h"

namespace cli {

namespace {

// The program's sink as the execution's steps and run operations see it:
// each write goes on to it (none when the program gave none), and the first
// that fails is kept for the execution's result.
class KeepingSink final : public Sink {
 public:
  KeepingSink(Sink* to, std::string* firstFailure) : to_(to), firstFailure_(firstFailure) {}
  bool Write(std::string_view data, std::string* err) override {
    if (to_ == nullptr || to_->Write(data, err)) return true;
    if (firstFailure_->empty()) *firstFailure_ = *err;
    return false;
  }

 private:
  Sink* to_;
  std::string* firstFailure_;
};

// The command being run, as its steps see it.
struct Run {
  Command& cmd;
  std::string_view calledAs;
  const IO& io;
  AutomaticHelpFlag help;
  FlagSet flags;  // merged, with the help flag
  Args positional{};

  Run(Command& found, std::string_view name, const IO& outputs)
      : cmd(found), calledAs(name), io(outputs), help(found), flags(FlagsWithHelp(found, help.Get())) {}
};

// The two error reports below are read by callers' scripts: their shape
// ("Error: ", then the usage or the pointer to --help) is fixed.

// An error found after the command was: the message and the command's usage.
bool ErrorWithUsage(Run& run, const std::string& message) {
  Emit(run.io.err, "Error: " + message + "\n" + UsageText(run.cmd, run.help.Get()) + "\n");
  return false;
}

// An error of lookup: the message and where to find the usage.
bool ErrorWithHelpHint(const Command& root, const IO& io, const std::string& message) {
  Emit(io.err, "Error: " + message + "\nRun '" + root.CommandPath() + " --help' for usage.\n");
  return false;
}

bool ParseWords(Run& run, Args words, std::string* err) {
  if (run.cmd.Fields().passArgsRaw) {
    run.positional = std::move(words);
    return true;
  }
  ParseResult parsed;
  if (!ParseFlags(run.flags, words, &parsed, err)) return false;
  run.positional = std::move(parsed.positional);
  return true;
}

// The nearest hook on the way from the command to the root runs, once.
void RunPreRunHook(const Run& run) {
  for (const Command* c = &run.cmd; c != nullptr; c = c->Parent()) {
    if (c->Fields().persistentPreRun) {
      c->Fields().persistentPreRun(run.cmd, run.positional);
      return;
    }
  }
}

// A command that takes its words raw has no flags of its own to require.
bool RequiredFlagsGiven(const Run& run, std::string* err) {
  if (run.cmd.Fields().passArgsRaw) return true;
  std::vector<const Flag*> missing;
  for (const Flag* flag : run.flags.All()) {
    if (flag->required && !flag->changed) missing.push_back(flag);
  }
  if (missing.empty()) return true;
  std::stable_sort(missing.begin(), missing.end(),
                   [](const Flag* a, const Flag* b) { return a->name < b->name; });
  std::string names;
  for (const Flag* flag : missing) names += (names.empty() ? "" : "\", \"") + flag->name;
  *err = "required flag(s) \"" + names + "\" not set";
  return false;
}

bool RunOperation(Run& run, std::string* err) {
  const CommandFields& fields = run.cmd.Fields();
  if (fields.run) return fields.run(run.cmd, run.positional, err);
  return fields.runWithOutput(
      {.cmd = run.cmd, .args = run.positional, .calledAs = run.calledAs, .io = run.io, .helpFlag = run.help.Get()},
      err);
}

bool RunFound(Run& run, Args words) {
  std::string err;
  if (!ParseWords(run, std::move(words), &err)) return ErrorWithUsage(run, err);
  if (HelpRequested(run.flags) || !run.cmd.Runnable()) {
    Emit(run.io.out, HelpText(run.cmd, run.help.Get()));
    return true;
  }
  const ArgsFn& validate = run.cmd.Fields().args;
  if (validate && !validate(run.cmd, run.positional, &err)) return ErrorWithUsage(run, err);
  RunPreRunHook(run);
  if (!RequiredFlagsGiven(run, &err)) return ErrorWithUsage(run, err);
  if (!RunOperation(run, &err)) return ErrorWithUsage(run, err);
  return true;
}

// Gives the root its context for one execution and puts back the one it had
// (none, unless an execution runs inside another) when it ends.
class ContextForExecution {
 public:
  ContextForExecution(ExecutionContext& slot, ExecutionContext context)
      : slot_(slot), saved_(std::exchange(slot, std::move(context))) {}
  ContextForExecution(const ContextForExecution&) = delete;
  ContextForExecution& operator=(const ContextForExecution&) = delete;
  ~ContextForExecution() { slot_ = std::move(saved_); }

 private:
  ExecutionContext& slot_;
  ExecutionContext saved_;
};

bool ExecuteLine(Command& root, Command& request, const Args& args, const IO& io) {
  ResetFlags(root);
  LookupResult found;
  std::string err;
  // The completion request is there only for a line that names it.
  if (!Lookup(root, args, &found, &err, NamesRequest(root, request, args) ? &request : nullptr)) {
    return ErrorWithHelpHint(root, io, err);
  }
  Run run(*found.cmd, found.matchedName, io);
  return RunFound(run, std::move(found.rest));
}

}  // namespace

ExecutionResult Execute(Command& root, const Args& args, const IO& io, ExecutionContext context) {
  ContextForExecution given(root.context_, std::move(context));
  Command& request = *PrepareAutomaticCommands(root).request;
  ExecutionResult result;
  KeepingSink out(io.out, &result.writeFailure);
  KeepingSink err(io.err, &result.writeFailure);
  result.ok = ExecuteLine(root, request, args, {.out = &out, .err = &err, .debugFile = io.debugFile});
  return result;
}

}  // namespace cli
