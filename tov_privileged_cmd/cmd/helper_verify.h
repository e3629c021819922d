// Whether tov_helper may run its script as root: the script verified
// against the built-in key, read through a path only root can change, with
// a tree beside it that is root's (see staging/). A refusal ends the tool
// with status 99, its message for the caller, its record for the
// administrator.
#pragma once

#include <string>
#include <string_view>

#include "staging/staged_script.h"
#include "tov_privileged_cmd/cmd/settings.h"

namespace commands {

// The script as the caller named it: --workdir, and the script's argument
// (ScriptArgument of --relpath).
struct ScriptToVerify {
  std::string workDir;
  std::string scriptArg;
};

// The work directory and script as the tool names them: in messages, and
// in the child's working directory, which the records show. `found` holds
// the checked directory and script, open, in a strict build.
struct Staged {
  std::string dirPath;
  std::string scriptPath;
  staging::StagedScript found{};
};

// Ends the tool with status 99: the script is not run. `recorded`, for the
// administrator, may name what `message`, for the caller, leaves out.
[[noreturn]] void RefuseHelper(std::string_view message, std::string_view recorded);
[[noreturn]] void RefuseHelper(std::string_view message);

// Verifies the script, or in a build without a signature lets it run
// unverified where that is allowed; gives where it is to run. Ends the tool
// when it may not run.
Staged CheckScript(const Settings& settings, const ScriptToVerify& request);

}  // namespace commands
