#include "tov_privileged_cmd/cmd/tov_helper.h"

#include <unistd.h>

#include "base/exit_status.h"
#include "base/fd_io.h"
#include "base/path.h"
#include "tov_privileged_cmd/cmd/commands.h"
#include "tov_privileged_cmd/cmd/helper_verify.h"
#include "tov_privileged_cmd/cmd/root_command.h"

namespace commands {

bool IsInterpreterName(std::string_view name) {
  if (!name.starts_with("python")) return false;
  std::string_view version = name.substr(6);
  if (version.empty()) return true;
  if (version.front() < '0' || version.front() > '9') return false;
  return version.find_first_not_of("0123456789.") == std::string_view::npos;
}

std::string ScriptArgument(std::string_view relPath) {
  std::size_t slash = relPath.rfind('/');
  std::string_view last = slash == std::string_view::npos ? relPath : relPath.substr(slash + 1);
  if (!last.empty() && last != ".") return std::string(relPath);
  return base::CleanPath(relPath);
}

bool ReadAsAnOption(std::string_view relPath) {
  return relPath.starts_with('-') || ScriptArgument(relPath).starts_with('-');
}

std::vector<std::string> InterpreterArgs(std::string_view relPath,
                                         const std::vector<std::string>& words) {
  std::vector<std::string> args{std::string(relPath)};
  for (const std::string& word : words) {
    args.push_back(word.find(' ') == std::string::npos ? word : "'" + word + "'");
  }
  return args;
}

void ExplainMissingInterpreter(std::string_view python, tovexec::ChildCommand& child) {
  if (child.lookupFailed && python == "python") child.failure += PYTHON_PROVIDERS;
}

namespace {

// The flag variables: read once, by RunTovHelper, into a Request.
std::string workDir;
std::string helperScriptRelPath;
std::string python;

// What the caller asked for: the flags as given, the script's path as the
// interpreter gets it, and the words after "--".
struct Request {
  std::string workDir;
  std::string relPath;
  std::string python;
  std::string scriptArg;  // ScriptArgument(relPath)
  const cli::Args& words;
};

// The script runs as root only if it is the file that was verified. The
// interpreter opens the relative path from the work directory, so the path
// verified must resolve exactly as that open will: an absolute path, a ".."
// element (which lexical cleaning resolves differently from the kernel when
// an element is a symbolic link) or an empty work directory (the script
// would run from the tool's own directory) would break that. A value that
// begins with "-", or that the script's argument made of it would begin
// with (a "--relpath ./-c/." reaches it as "-c"), would reach the
// interpreter as an option of its own ("-c" runs the words after it as
// code).
void CheckArguments(const Request& request) {
  if (request.workDir.starts_with('-')) RefuseHelper("--workdir must not begin with \"-\"\n");
  if (ReadAsAnOption(request.relPath)) RefuseHelper("--relpath must not begin with \"-\"\n");
  if (request.workDir.empty()) RefuseHelper("--workdir must not be empty\n");
  if (request.relPath.starts_with('/')) {
    RefuseHelper("--relpath must be relative to the work directory\n");
  }
  if (base::HasDotDotElement(request.relPath)) RefuseHelper("--relpath must not contain \"..\"\n");
  if (!IsInterpreterName(request.python)) {
    RefuseHelper("--py must be python, optionally followed by a version such as python3.9\n");
  }
}

// One line per word the script gets after its path, in one write.
void ShowArguments(const std::vector<std::string>& args) {
  std::string lines;
  for (std::size_t i = 1; i < args.size(); ++i) lines += "Arg value {" + args[i] + "}\n";
  if (lines.empty()) return;
  // A failed write is not the script's concern: it runs all the same.
  int ignored = 0;
  base::WriteAll(STDOUT_FILENO, lines, &ignored);
}

bool RunTovHelper(cli::Command& cmd, const cli::Args& words, std::string*) {
  const Request request{.workDir = workDir,
                        .relPath = helperScriptRelPath,
                        .python = python,
                        .scriptArg = ScriptArgument(helperScriptRelPath),
                        .words = words};
  CheckArguments(request);
  const Invocation& invocation = InvocationOf(cmd);
  const Settings& settings = invocation.settings;
  Staged staged = CheckScript(settings, {.workDir = request.workDir, .scriptArg = request.scriptArg});
  std::vector<std::string> args = InterpreterArgs(request.scriptArg, request.words);
  ShowArguments(args);
  tovexec::ChildCommand child =
      tovexec::CommandContext(*invocation.ctx, settings.trustedPath, request.python, args);
  ExplainMissingInterpreter(request.python, child);
  child.dir = staged.dirPath;
  child.dirFd = staged.found.dir.get();
  base::ExitWithChildStatus(RunChild(cmd, child));
}

cli::Command tovHelperCmd({
    .use = "tov_helper",
    .shortDesc = "Run tov helper with privilege",
    .longDesc =
        "Execute the tov helper with the ability for modules to call into sudo. All args that are to be\n"
        "pass into tov_helper MUST come after the flag terminator '--', with all flags specified before.",
    .example = "tov_privileged_cmd tov_helper --workdir /home/velmora/tov_staging/ --py python3.9 "
               "--ref_name name --entity_id 'id' --entity_model 'model'",
    .run = RunTovHelper,
});

}  // namespace

cli::Command& DefineTovHelper() {
  cli::FlagSet& flags = tovHelperCmd.Flags();
  flags.DefineText(&workDir, "workdir", std::string(DEFAULT_WORK_DIR),
                  "Work directory which will contain tov_helper script");
  flags.DefineText(&python, "py", "python", "Python version for running tov_helper script");
  flags.DefineText(&helperScriptRelPath, "relpath", std::string(DEFAULT_SCRIPT_RELPATH),
                  "Relative path to find tov_helper in the workdir. This is typically the path "
                  "to the tools module");
  return tovHelperCmd;
}

}  // namespace commands
