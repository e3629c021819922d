// The tool's command tree and what its commands share.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "tovexec/sudo_command.h"

namespace commands {

extern cli::Command rootCmd;
extern bool verbose;

// Declares every command's flags and attaches the commands in registration
// order. Runs once; later calls return the same tree.
cli::Command& BuildTree();

// Runs one command line (argv without the program name) against the tree.
// Ends the process with status 1 when the command-line layer reported an
// error; returns when a command returned normally or help was printed.
void Execute(const tovexec::Context& ctx, const cli::Args& args);

// The invocation's context, handed to every child a command starts.
const tovexec::Context& InvocationContext(const cli::Command& cmd);

// A failed check of a flag value: the message on standard error, status 2.
[[noreturn]] void FailCheck(std::string_view message);

// Refuses a value that a program running as root would read as an option
// rather than as the operand the command means to pass.
void RefuseOptionLike(std::string_view flag, std::string_view value);

// Runs `program arg...` under sudo and ends the tool with its status.
[[noreturn]] void RunUnderSudo(const cli::Command& cmd, std::string_view program,
                               const std::vector<std::string>& args);

// tovexec::RunForExitCode between the child's two audit records (see
// audit/audit.h).
int RunAudited(tovexec::ChildCommand& child);

}  // namespace commands
