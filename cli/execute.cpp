// One execution: prepare the tree, find the command, and run it in the
// layer's fixed order. The order matters to the tool: the root's pre-run hook
// (the privilege step) runs only for a command that will run, after its
// flags parsed and its arguments passed the validator, and before the
// required-flag test.
#include <algorithm>

#include "cli/complete_request.h"
#include "cli/completion_cmd.h"
#include "cli/help.h"
#include "cli/layer.h"
#include "cli/lookup.h"
#include "cli/parse.h"

namespace cli {

namespace {

bool HasChildNamed(const Command& cmd, std::string_view name) {
  for (const Command* child : cmd.Commands()) {
    if (child->Name() == name) return true;
    const std::vector<std::string>& aliases = child->Fields().aliases;
    if (std::find(aliases.begin(), aliases.end(), name) != aliases.end()) return true;
  }
  return false;
}

// Attaches help and completion, then looks the words up, with __complete
// attached only for a line that names it.
bool PrepareAndLookup(Command& root, const Args& args, LookupResult* found, std::string* err) {
  AutomaticCommands& automatic = Layer::Automatic(root);
  if (!root.Commands().empty()) {
    if (!automatic.help) automatic.help = NewHelpCommand(root);
    root.RemoveCommand(automatic.help.get());
    root.AddCommand(automatic.help.get());
  }
  if (!root.Commands().empty() && !HasChildNamed(root, "completion")) {
    if (!automatic.completion) NewCompletionCommands(root, &automatic);
    root.AddCommand(automatic.completion.get());
  }
  if (!automatic.complete) automatic.complete = NewCompleteRequestCommand();
  Command* request = automatic.complete.get();
  root.AddCommand(request);
  const bool ok = Lookup(root, args, found, err);
  if (ok && found->cmd == request) return true;
  root.RemoveCommand(request);
  // A descent that did not end at __complete never passed through it (it has
  // no children), so without it the same words find the same command, as
  // long as the root keeps children: the result stands, and the words are
  // not copied and searched a second time.
  if (ok && !root.Commands().empty()) return true;
  // Without __complete the root may have no children left, which changes
  // whether an unmatched word is an error: look up again.
  *found = LookupResult();
  err->clear();
  return Lookup(root, args, found, err);
}

void Emit(Sink* sink, std::string_view text) {
  std::string ignored;
  if (sink != nullptr) sink->Write(text, &ignored);
}

// An error found after the command was: the message and the command's usage.
bool ReportAfterLookup(Command& cmd, const IO& io, const std::string& message) {
  Emit(io.err, "Error: " + message + "\n" + UsageText(cmd) + "\n");
  return false;
}

bool RunFound(Command& cmd, Args rest, const IO& io) {
  Layer::DefineHelpFlag(cmd);
  std::string err;
  Args positional;
  if (cmd.Fields().passArgsRaw) {
    positional = std::move(rest);
  } else {
    ParseResult parsed;
    if (!ParseFlags(cmd.MergedFlags(), rest, &parsed, &err)) return ReportAfterLookup(cmd, io, err);
    positional = std::move(parsed.positional);
  }
  if (Layer::HelpRequested(cmd) || !cmd.Runnable()) {
    Emit(io.out, HelpText(cmd));
    return true;
  }
  if (cmd.Fields().args && !cmd.Fields().args(cmd, positional, &err)) {
    return ReportAfterLookup(cmd, io, err);
  }
  for (Command* c = &cmd; c != nullptr; c = c->Parent()) {
    if (c->Fields().persistentPreRun) {
      c->Fields().persistentPreRun(cmd, positional);
      break;
    }
  }
  if (!cmd.Fields().passArgsRaw) {
    std::vector<const Flag*> missing;
    for (const Flag* flag : cmd.MergedFlags().All()) {
      if (flag->required && !flag->changed) missing.push_back(flag);
    }
    if (!missing.empty()) {
      std::stable_sort(missing.begin(), missing.end(),
                       [](const Flag* a, const Flag* b) { return a->name < b->name; });
      std::string names;
      for (const Flag* flag : missing) names += (names.empty() ? "" : "\", \"") + flag->name;
      return ReportAfterLookup(cmd, io, "required flag(s) \"" + names + "\" not set");
    }
  }
  if (!cmd.Fields().run(cmd, positional, &err)) return ReportAfterLookup(cmd, io, err);
  return true;
}

}  // namespace

bool Execute(Command& root, const Args& args, const IO& io) {
  Layer::SetIo(root, &io);
  LookupResult found;
  std::string err;
  bool ok = false;
  if (PrepareAndLookup(root, args, &found, &err)) {
    Layer::SetMatchedName(*found.cmd, found.matchedName);
    ok = RunFound(*found.cmd, std::move(found.rest), io);
  } else {
    Emit(io.err, "Error: " + err + "\nRun '" + root.CommandPath() + " --help' for usage.\n");
  }
  Layer::SetIo(root, nullptr);
  return ok;
}

}  // namespace cli
