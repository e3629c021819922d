// What each command prints and does with a given command line, written once
// and read by both levels of tests: the in-process tree test
// (cmd/tree_test.cpp) and the black-box tests of the built tool
// (tests/blackbox_test.cpp, tests/usage_test.cpp). A change
// of a vector or a message is one edit here, and both levels check every row.
#pragma once

#include <string>
#include <vector>

namespace command_table {

using Words = std::vector<std::string>;

// A command line that runs one program under sudo, and the argument vector
// sudo is given for it (after sudo's own name). `debugLog`: the tool's own
// -v is set, so it logs at debug level; a leading -v belongs to the command
// instead where the command has a -v of its own (fstrim).
struct SudoRun {
  Words commandLine;
  Words program;
  bool debugLog = false;
};

// A command line whose flag values the tool refuses before it starts
// anything: the whole text on standard error (log lines aside) and the exit
// status.
struct Refusal {
  Words commandLine;
  std::string message;
  int status;
};

// The help a command prints for --help, by the words of its path after the
// program name (the root's is the empty path); the layer's own commands
// (help, completion) included.
struct Help {
  Words path;
  std::string text;
};

const std::vector<Help>& HelpTexts();
// The help of the command at `path`, or nullptr when the table has none.
const std::string* HelpOf(const Words& path);
// The usage part of a help text: what follows a command-line error.
std::string UsageOf(const std::string& help);

// A command line the command-line layer rejects before the privilege step
// (status 1), and the whole text on standard error.
struct CommandLineError {
  Words commandLine;
  std::string message;
};

const std::vector<SudoRun>& SudoRuns();
const std::vector<Refusal>& Refusals();
const std::vector<CommandLineError>& CommandLineErrors();
// The programs `prestage disable_hugepages` runs under sudo, in order.
const std::vector<Words>& PrestageSteps();

}  // namespace command_table
