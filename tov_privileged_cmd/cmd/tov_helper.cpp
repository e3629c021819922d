#include "tov_privileged_cmd/cmd/tov_helper.h"

#include <sys/auxv.h>
#include <unistd.h>

#include "audit/audit.h"
#include "base/descriptor.h"
#include "base/errno_text.h"
#include "base/exit_status.h"
#include "base/hex.h"
#include "jsonlog/jsonlog.h"
#include "sigverify/key.h"
#include "sigverify/verify.h"
#include "staging/staged_script.h"
#include "tov_privileged_cmd/cmd/commands.h"
#include "tov_privileged_cmd/cmd/root_command.h"
#include "tov_privileged_cmd/cmd/tov_helper_sign.h"

namespace commands {

std::string workDir;
std::string helperScriptRelPath;

std::string CleanPath(std::string_view path) {
  const bool rooted = path.starts_with('/');
  std::vector<std::string_view> elements;
  while (!path.empty()) {
    std::size_t slash = path.find('/');
    std::string_view element = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (element.empty() || element == ".") continue;
    if (element == "..") {
      if (!elements.empty() && elements.back() != "..") {
        elements.pop_back();
      } else if (!rooted) {
        elements.push_back(element);
      }
      continue;
    }
    elements.push_back(element);
  }
  std::string clean = rooted ? "/" : "";
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (i > 0) clean += '/';
    clean += elements[i];
  }
  return clean.empty() ? "." : clean;
}

bool HasDotDotElement(std::string_view path) {
  while (true) {
    std::size_t slash = path.find('/');
    if (path.substr(0, slash) == "..") return true;
    if (slash == std::string_view::npos) return false;
    path.remove_prefix(slash + 1);
  }
}

bool IsInterpreterName(std::string_view name) {
  if (!name.starts_with("python")) return false;
  std::string_view version = name.substr(6);
  if (version.empty()) return true;
  if (version.front() < '0' || version.front() > '9') return false;
  return version.find_first_not_of("0123456789.") == std::string_view::npos;
}

std::vector<std::string> InterpreterArgs(std::string_view relPath,
                                         const std::vector<std::string>& words) {
  std::vector<std::string> args{std::string(relPath)};
  for (const std::string& word : words) {
    args.push_back(word.find(' ') == std::string::npos ? word : "'" + word + "'");
  }
  return args;
}

namespace {

std::string python;

// Ends the tool with status 99: the script is not run.
[[noreturn]] void Refuse(std::string_view message) {
  audit::RecordRefusal(message);
  base::ExitWithMessage(base::ExitStatus::Refused, message);
}

// The script runs as root only if it is the file that was verified. The
// interpreter opens the relative path from the work directory, so the path
// verified must resolve exactly as that open will: an absolute path, a ".."
// element (which lexical cleaning resolves differently from the kernel when
// an element is a symbolic link) or an empty work directory (the script
// would run from the tool's own directory) would break that. A value that
// begins with "-" would reach the interpreter as an option of its own
// ("-c" runs the words after it as code).
void CheckArguments() {
  if (workDir.starts_with('-')) Refuse("--workdir must not begin with \"-\"\n");
  if (helperScriptRelPath.starts_with('-')) Refuse("--relpath must not begin with \"-\"\n");
  if (workDir.empty()) Refuse("--workdir must not be empty\n");
  if (helperScriptRelPath.starts_with('/')) {
    Refuse("--relpath must be relative to the work directory\n");
  }
  if (HasDotDotElement(helperScriptRelPath)) Refuse("--relpath must not contain \"..\"\n");
  if (!IsInterpreterName(python)) {
    Refuse("--py must be python, optionally followed by a version such as python3.9\n");
  }
}

// The script in a build without a signature: it runs unverified for root
// (and through sudo), which could run it anyway, but never for a caller
// that reached root only through the set-user-id bit.
void CheckUnsignedBuildMayRun() {
  if (getauxval(AT_SECURE) == 0) return;
  Refuse("This build carries no helper signature: tov_helper does not run set-user-id\n");
}

// Opens the script and its work directory through a path only root can
// change (see staging/staged_script.h), so that the file digested is the
// file the interpreter runs, from a directory that is root's.
staging::StagedScript OpenStaged(const std::string& scriptPath) {
  staging::StagedScript staged;
  staging::Refusal why;
  if (staging::OpenStagedScript(workDir, helperScriptRelPath, &staged, &why)) return staged;
  if (why.errnum != 0) {
    Refuse("Failed to get signature from '" + scriptPath + "': open " + scriptPath + ": " +
           base::ErrnoText(why.errnum));
  }
  Refuse("Untrusted staging path: " + why.path + " " + why.reason + "\n");
}

// Verifies the script; in a strict build gives the checked work directory,
// which the interpreter is then started in.
base::Descriptor VerifyScript(const std::string& scriptPath) {
  jsonlog::Info("Running validation");
  std::string err;
  const Settings& settings = InvocationSettings();
  sigverify::SetRawPub(settings.publicKey, &err);  // a key that fails to load fails Verify below
  sigverify::Digest sum;
  base::Descriptor dir;
  bool digested;
  if (settings.strictStaging) {
    staging::StagedScript staged = OpenStaged(scriptPath);
    digested = sigverify::ChecksumFromDescriptor(staged.script.get(), scriptPath, &sum, &err);
    dir = std::move(staged.dir);
  } else {
    digested = sigverify::ChecksumFromPath(scriptPath, &sum, &err);
  }
  if (!digested) Refuse("Failed to get signature from '" + scriptPath + "': " + err);
  std::vector<std::uint8_t> signature;
  if (!base::DecodeHex(settings.helperSignHex, &signature, &err)) {
    Refuse("Unable to decode hex to byte data: " + err);
  }
  if (!sigverify::Verify(sum, signature)) {
    Refuse("tov_helper " + scriptPath + " did not match signature");
  }
  return dir;
}

// Verifies the script, or in a build without a signature lets it run
// unverified where that is allowed; gives the checked work directory of a
// strict build (see VerifyScript).
base::Descriptor CheckScript(const Settings& settings) {
  if (ClassifyHelperSignature(settings.helperSignHex, settings.publicKey) !=
      HelperSignature::Placeholder) {
    return VerifyScript(CleanPath(workDir + "/" + helperScriptRelPath));
  }
  CheckUnsignedBuildMayRun();
  jsonlog::Info("Skipping validation");
  return {};
}

// One line per word the script gets after its path, in one write.
void ShowArguments(const std::vector<std::string>& args) {
  std::string lines;
  for (std::size_t i = 1; i < args.size(); ++i) lines += "Arg value {" + args[i] + "}\n";
  if (lines.empty()) return;
  std::string ignored;
  cli::FdSink(STDOUT_FILENO, "/dev/stdout").Write(lines, &ignored);
}

bool RunTovHelper(cli::Command& cmd, const cli::Args& words, std::string*) {
  CheckArguments();
  const Settings& settings = InvocationSettings();
  base::Descriptor dir = CheckScript(settings);
  std::vector<std::string> args = InterpreterArgs(helperScriptRelPath, words);
  ShowArguments(args);
  tovexec::ChildCommand child =
      tovexec::CommandContext(InvocationContext(cmd), settings.trustedPath, python, args);
  child.dir = workDir;
  child.dirFd = dir.get();
  base::ExitWithChildStatus(RunChild(child));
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

cli::Command& TovHelperCommand() {
  cli::FlagSet& flags = tovHelperCmd.Flags();
  flags.DefineText(&workDir, "workdir", "/home/velmora/tov_staging",
                  "Work directory which will contain tov_helper script");
  flags.DefineText(&python, "py", "python", "Python version for running tov_helper script");
  flags.DefineText(&helperScriptRelPath, "relpath", "./velmora/tools/tov_helper",
                  "Relative path to find tov_helper in the workdir. This is typically the path "
                  "to the tools module");
  return tovHelperCmd;
}

}  // namespace commands
