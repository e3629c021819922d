// Fuzzes the whole command-line layer in-process on the tool's own command
// tree: lookup, flag parsing, dispatch, help, suggestions and completion
// requests.
//
// The tool's run operations and its pre-run hook end the process or start
// programs, and a command's operations cannot be replaced once it is built.
// So the inputs run against a copy of the tree, made once: one command per
// command of commands::BuildTree(), with the same texts, validators and
// completion functions, sharing the very same flag records (names, kinds,
// defaults, required marks, variables), and with stand-ins that record what
// they were called with in place of the run operations and of the pre-run
// hook. Every execution starts with the flags at their defaults, as a fresh
// process has them, so the copy serves every input.
//
// Input: a control byte, then the words of the command line separated by
// NUL bytes. Control bits 0-1: 1 puts "__complete" and 2 puts
// "__completeNoDesc" before the words; bit 2: the stand-in run operations
// fail; bit 3: the line runs a second time and must give the same outcome
// (only on some inputs: it doubles the cost).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "cli/sink.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_target.h"
#include "tov_privileged_cmd/cmd/root_command.h"

namespace {

using fuzz::Require;

constexpr std::string_view RUN_FAILURE = "stand-in run failed";

// What the stand-ins saw during one execution.
struct Record {
  int preRuns = 0;
  int runs = 0;
  std::string ran;          // the command path of the run
  cli::Args positional;     // its positional arguments
  std::string flags;        // its merged flags: name, value, changed
  bool operator==(const Record&) const = default;
};

Record record;
bool failRuns = false;

void RecordPreRun(cli::Command&, const cli::Args&) { ++record.preRuns; }

bool RecordRun(cli::Command& cmd, const cli::Args& args, std::string* err) {
  // The pre-run hook (the privilege step) comes first, once.
  Require(record.preRuns == 1 && record.runs == 0);
  ++record.runs;
  record.ran = cmd.CommandPath();
  record.positional = args;
  const cli::FlagSet merged = cmd.MergedFlags();
  for (const cli::Flag* flag : merged.All()) {
    // A run never starts while a required flag is missing.
    if (!cmd.Fields().passArgsRaw) Require(!flag->required || flag->changed);
    record.flags += flag->name + "=";
    if (flag->boolVar != nullptr) record.flags += *flag->boolVar ? "true" : "false";
    if (flag->stringVar != nullptr) record.flags += *flag->stringVar;
    record.flags += flag->changed ? "*\n" : "\n";
  }
  if (!failRuns) return true;
  *err = RUN_FAILURE;
  return false;
}

cli::Command* CopyTree(cli::Command& real, std::vector<std::unique_ptr<cli::Command>>* owned) {
  cli::CommandFields fields = real.Fields();
  if (fields.run) fields.run = RecordRun;
  if (fields.persistentPreRun) fields.persistentPreRun = RecordPreRun;
  owned->push_back(std::make_unique<cli::Command>(std::move(fields)));
  cli::Command* copy = owned->back().get();
  for (cli::Flag* flag : real.Flags().All()) copy->Flags().AddFlag(flag);
  for (cli::Flag* flag : real.PersistentFlags().All()) copy->PersistentFlags().AddFlag(flag);
  for (cli::Command* child : real.Commands()) copy->AddCommand(CopyTree(*child, owned));
  return copy;
}

struct Outcome {
  bool ok = false;
  std::string out;
  std::string err;
  std::string debug;
  Record record;
  bool operator==(const Outcome&) const = default;
};

Outcome Run(cli::Command& root, const cli::Args& args) {
  record = {};
  cli::StringSink out;
  cli::StringSink err;
  Outcome outcome;
  const cli::IO io{.out = &out,
                   .err = &err,
                   .debugFile = [&outcome](std::string_view line) { outcome.debug += line; }};
  outcome.ok = cli::Execute(root, args, io).ok;
  outcome.out = std::move(out.text);
  outcome.err = std::move(err.text);
  outcome.record = record;
  return outcome;
}

// The copy of the tool's tree that every input runs on.
cli::Command& RecordingTree() {
  static std::vector<std::unique_ptr<cli::Command>> owned;
  static cli::Command& root = *CopyTree(commands::BuildTree(), &owned);
  return root;
}

bool IsDigits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

void CheckOutcome(const Outcome& outcome, const cli::Args& args, bool request) {
  Require(outcome.record.preRuns <= 1 && outcome.record.runs <= 1);
  if (!outcome.ok) {
    // Every failure is reported, as one "Error:" message.
    Require(outcome.err.starts_with("Error: "));
  }
  if (outcome.record.runs == 1) {
    Require(outcome.ok != failRuns);
    if (failRuns) Require(outcome.err.starts_with("Error: " + std::string(RUN_FAILURE) + "\n"));
  }
  if (request && args.size() >= 2) {
    // A completion request always answers: candidate lines, then
    // ":<directive>", and the directive's name on standard error.
    Require(outcome.ok && outcome.record.preRuns == 1 && outcome.record.runs == 0);
    const std::string& out = outcome.out;
    Require(out.ends_with('\n'));
    const std::size_t last = out.rfind('\n', out.size() - 2);
    const std::string_view directive =
        std::string_view(out).substr(last == std::string::npos ? 0 : last + 1);
    Require(directive.starts_with(':'));
    Require(IsDigits(directive.substr(1, directive.size() - 2)));
    Require(outcome.err.find("Completion ended with directive: ") != std::string::npos);
    if (args[0] == "__completeNoDesc") Require(out.find('\t') == std::string::npos);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  RecordingTree();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 4096) return 0;
  const std::uint8_t control = data[0];
  failRuns = (control & 4) != 0;
  cli::Args args;
  if ((control & 3) == 1) args.emplace_back("__complete");
  if ((control & 3) == 2) args.emplace_back("__completeNoDesc");
  const bool request = !args.empty();
  const std::string_view words(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (!words.empty()) {
    std::size_t start = 0;
    while (true) {
      const std::size_t nul = words.find('\0', start);
      args.emplace_back(words.substr(start, nul - start));
      if (nul == std::string_view::npos) break;
      start = nul + 1;
    }
  }

  cli::Command& root = RecordingTree();
  const Outcome first = Run(root, args);
  CheckOutcome(first, args, request);
  // Nothing carries over from one execution to the next, inside the tree or
  // outside it.
  if ((control & 8) != 0) Require(Run(root, args) == first);
  return 0;
}
