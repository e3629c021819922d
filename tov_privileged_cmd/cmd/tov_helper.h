// The pieces of the helper-script command, exposed for tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tovexec/sudo_command.h"

namespace commands {

// The defaults of --workdir and --relpath: the manual page shows the script
// path they give.
inline constexpr std::string_view DEFAULT_WORK_DIR = "/home/velmora/tov_staging";
inline constexpr std::string_view DEFAULT_SCRIPT_RELPATH = "./velmora/tools/tov_helper";

// "python", optionally followed by a version of digits and dots ("python3.9").
bool IsInterpreterName(std::string_view name);

// The script's path as the interpreter gets it: --relpath as given, unless
// its last element is empty or "." ("tools/tov_helper/"), which the kernel
// resolves only to a directory; then cleaned as the staging walk reads it.
std::string ScriptArgument(std::string_view relPath);

// True when the interpreter could read --relpath as an option of its own:
// the flag as given, or the script's argument made of it (ScriptArgument:
// "./-c/." reaches the interpreter as "-c"), begins with "-".
bool ReadAsAnOption(std::string_view relPath);

// The interpreter's arguments after its name: the script's relative path,
// then each word, wrapped in single quotes when it holds a space.
std::vector<std::string> InterpreterArgs(std::string_view relPath, const std::vector<std::string>& words);

// The interpreter the helper runs by default, plain "python", is not part of
// a distribution's Python: a package of its own installs it, one that the
// tool's packages do not pull in because it changes what "python" means for
// every program on the host. A start that found no "python" says which
// package that is, in its cause (the --verbose line and the end record's
// CAUSE); no ";" in it, which a record would show as \x3b.
inline constexpr std::string_view PYTHON_PROVIDERS =
    " (python-is-python3 provides it on Debian, python-unversioned-command on Fedora and RHEL, "
    "or give --py python3)";

// Adds PYTHON_PROVIDERS to the cause of a child that `python` named and the
// trusted search path did not hold; any other child is left as it is.
void ExplainMissingInterpreter(std::string_view python, tovexec::ChildCommand& child);

}  // namespace commands
