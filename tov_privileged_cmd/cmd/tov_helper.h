// The pieces of the helper-script command, exposed for tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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

}  // namespace commands
