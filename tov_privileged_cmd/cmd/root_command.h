// The tool's command tree and what its commands share.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "tov_privileged_cmd/cmd/runner.h"
#include "tov_privileged_cmd/cmd/settings.h"
#include "tovexec/sudo_command.h"

namespace commands {

// The message a failed privilege step ends the tool with (status 99) starts
// so, followed by the system's text ("operation not permitted"). It names the
// login uid, which the step does not touch: it is the message callers and
// their scripts have always matched, so it stays.
inline constexpr std::string_view PRIVILEGE_STEP_FAILED = "Failed to drop loginuid: ";

// Declares every command's flags and attaches the commands in registration
// order. Runs once; later calls return the same tree.
cli::Command& BuildTree();

// What one run of the tool works with besides its command line. Execute
// hands it to the command tree; each run function reads it through the
// command it is handed (InvocationOf).
struct Invocation {
  const tovexec::Context* ctx = nullptr;  // handed to every child
  Settings settings;                      // the build settings of this copy
  PrivilegeStep* privilege = nullptr;     // taken before any command runs
  Runner* runner = nullptr;               // starts every child
};

// Runs one command line (argv without the program name) against the tree.
// Ends the process with status 1 when the command-line layer reported an
// error; returns when a command returned normally or help was printed, also
// when that help could not be written.
void Execute(const Invocation& invocation, const cli::Args& args);

// The invocation that `cmd`, a command of the tree, runs in.
const Invocation& InvocationOf(const cli::Command& cmd);

// A failed check of a flag value: the message on standard error, status 2.
[[noreturn]] void FailCheck(std::string_view message);

// Refuses a value that a program running as root would read as an option
// rather than as the operand the command means to pass.
void RefuseOptionLike(std::string_view flag, std::string_view value);

// A child running `program arg...` under sudo, found in the trusted search
// path of the invocation `cmd` runs in; nothing is started.
tovexec::ChildCommand SudoChild(const cli::Command& cmd, std::string_view program,
                                const std::vector<std::string>& args);

// Starts the child through the runner of the invocation `cmd` runs in and
// gives its exit code, or -1 when it has none.
int RunChild(const cli::Command& cmd, tovexec::ChildCommand& child);

// Runs `program arg...` under sudo and ends the tool with its status.
[[noreturn]] void RunUnderSudo(const cli::Command& cmd, std::string_view program,
                               const std::vector<std::string>& args);

}  // namespace commands
