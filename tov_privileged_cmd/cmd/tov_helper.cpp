#include "tov_privileged_cmd/cmd/tov_helper.h"

#include <sys/auxv.h>
#include <unistd.h>

#include <optional>

#include "audit/audit.h"
#include "base/descriptor.h"
#include "base/errno_text.h"
#include "base/exit_status.h"
#include "base/fd_io.h"
#include "base/hex.h"
#include "base/path.h"
#include "jsonlog/jsonlog.h"
#include "loginuid/loginuid.h"
#include "sigverify/key.h"
#include "sigverify/verify.h"
#include "staging/staged_script.h"
#include "staging/tree_beside.h"
#include "tov_privileged_cmd/cmd/caller_names.h"
#include "tov_privileged_cmd/cmd/commands.h"
#include "tov_privileged_cmd/cmd/root_command.h"
#include "tov_privileged_cmd/cmd/tov_helper_sign.h"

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

std::string Printable(std::string_view text) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7f) {
      out += c;
    } else {
      out += "\\x";
      out += HEX[byte >> 4];
      out += HEX[byte & 0xf];
    }
  }
  return out;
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

// Ends the tool with status 99: the script is not run. `recorded`, for the
// administrator, may name what `message`, for the caller, leaves out.
[[noreturn]] void Refuse(std::string_view message, std::string_view recorded) {
  audit::RecordRefusal(recorded);
  base::ExitWithMessage(base::ExitStatus::Refused, message);
}
[[noreturn]] void Refuse(std::string_view message) { Refuse(message, message); }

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
  if (request.workDir.starts_with('-')) Refuse("--workdir must not begin with \"-\"\n");
  if (ReadAsAnOption(request.relPath)) Refuse("--relpath must not begin with \"-\"\n");
  if (request.workDir.empty()) Refuse("--workdir must not be empty\n");
  if (request.relPath.starts_with('/')) {
    Refuse("--relpath must be relative to the work directory\n");
  }
  if (base::HasDotDotElement(request.relPath)) Refuse("--relpath must not contain \"..\"\n");
  if (!IsInterpreterName(request.python)) {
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

// The work directory and script as the tool names them: in messages, and
// in the child's working directory, which the records show. `found` holds
// the checked directory and script, open, in a strict build.
struct Staged {
  std::string dirPath;
  std::string scriptPath;
  staging::StagedScript found{};
};

// A clean absolute --workdir (one trailing "/" allowed, as in the
// command's example) names the very directory the walk resolves: the
// kernel takes it element by element as the walk does. Any other
// ("link/..", "a/./../b", a padded or a relative one) is named as the walk
// resolved it, so that what the tool says and records is what it checked
// and runs.
bool NamesWhatIsResolved(std::string_view dir) {
  if (dir.size() > 1 && dir.ends_with('/')) dir.remove_suffix(1);
  return dir.starts_with('/') && dir == base::CleanPath(dir);
}

// A refusal found while the caller may signal the tool, made once it may
// not: the refusal record and the exit are root's alone. `recorded` may name
// what `shown` leaves out.
struct PendingRefusal {
  std::string shown;
  std::string recorded;
};

// An untrusted place of the staging tree. The path may hold bytes of the
// caller's choosing (a mount's label): the line stays one line.
PendingRefusal Untrusted(const std::string& path, const std::string& reason,
                         const std::string& callerPath) {
  const std::string prefix = "Untrusted staging path: ";
  return {prefix + Printable(NameForCaller(path, callerPath)) + " " + reason + "\n",
          prefix + Printable(path) + " " + reason + "\n"};
}

PendingRefusal Plain(std::string message) { return {message, message}; }

// Where users may mount, as /etc/fstab says: read before the caller may
// signal the tool (see staging/user_mounts.h).
std::string ReadFstab(const Staged& staged) {
  std::string text;
  int errnum = 0;
  if (!staging::ReadFstab("/etc/fstab", &text, &errnum)) {
    Refuse("Failed to get signature from '" + staged.scriptPath + "': open /etc/fstab: " +
           base::ErrnoText(errnum));
  }
  return text;
}

// The mounts the tool sees, by which the walk knows a directory whatever
// path leads to it (see staging/user_mounts.h).
std::string ReadMountinfo(const Staged& staged) {
  constexpr char MOUNTINFO[] = "/proc/self/mountinfo";
  std::string text;
  int errnum = 0;
  if (!base::ReadFile(MOUNTINFO, 64 << 20, &text, &errnum)) {
    Refuse("Failed to get signature from '" + staged.scriptPath + "': open " + MOUNTINFO + ": " +
           base::ErrnoText(errnum));
  }
  return text;
}

// Opens the script and its work directory through a path only root can
// change (see staging/staged_script.h), so that the file digested is the
// file the interpreter runs, from a directory that is root's. Fills in the
// directory and, for a name that is not clean, the names: the directory as
// resolved, the script as resolved where the caller may name it.
std::optional<PendingRefusal> OpenStaged(const Request& request,
                                         const staging::UserMounts& userMounts, Staged* staged) {
  staging::Refusal why;
  const bool keepNames = NamesWhatIsResolved(request.workDir);
  const std::string callerPath = CallerPath(request.workDir, request.scriptArg);
  if (staging::OpenStagedScript(request.workDir, request.scriptArg, userMounts, &staged->found,
                                &why)) {
    if (!keepNames) {
      staged->dirPath = staged->found.dirPath;
      if (CallerMayName(staged->found.scriptPath, callerPath)) {
        staged->scriptPath = staged->found.scriptPath;
      }
    }
    return std::nullopt;
  }
  if (why.errnum != 0) {
    const bool showWhere =
        !keepNames && !why.path.empty() && CallerMayName(why.path, callerPath);
    const std::string& path = showWhere ? why.path : staged->scriptPath;
    return Plain("Failed to get signature from '" + path + "': open " + path + ": " +
                 base::ErrnoText(why.errnum));
  }
  return Untrusted(why.path, why.reason, callerPath);
}

// Digests the script: in a strict build the file that passed the staging
// checks, after filling in the directory and the names.
std::optional<PendingRefusal> DigestScript(const Settings& settings, const Request& request,
                                           const staging::UserMounts& userMounts, Staged* staged,
                                           sigverify::Digest* sum) {
  std::string err;
  bool digested;
  if (!settings.strictStaging) {
    digested = sigverify::ChecksumFromPath(staged->scriptPath, sum, &err);
  } else {
    if (std::optional<PendingRefusal> refusal = OpenStaged(request, userMounts, staged)) {
      return refusal;
    }
    digested = sigverify::ChecksumFromDescriptor(staged->found.script.get(), staged->scriptPath,
                                                 sum, &err);
  }
  if (digested) return std::nullopt;
  return Plain("Failed to get signature from '" + staged->scriptPath + "': " + err);
}

// The tree beside the verified script, from which the interpreter imports:
// all of it root's (see staging::TreeBesideIsRoots). It is walked only now,
// so that a refusal never lists a root-only directory the caller chose.
void CheckTreeBeside(const Request& request, const staging::UserMounts& userMounts,
                     const Staged& staged) {
  staging::Refusal why;
  bool roots;
  std::optional<PendingRefusal> refusal;
  {
    loginuid::CallerMaySignal phase;
    roots = staging::TreeBesideIsRoots(staged.found, userMounts, &why);
    if (!roots) {
      const std::string reason =
          why.errnum != 0 ? "cannot be checked: " + base::ErrnoText(why.errnum) : why.reason;
      refusal = Untrusted(why.path, reason, CallerPath(request.workDir, request.scriptArg));
    }
  }
  if (refusal) Refuse(refusal->shown, refusal->recorded);
}

// Verifies the script; gives the directory the interpreter is to run in.
// The walks and the digest may take long (the caller names the file), and
// nothing has started yet: meanwhile the caller of a set-user-id start may
// signal the tool, to stop it (see loginuid::CallerMaySignal, which also
// keeps the script's text in root's memory out of any core file).
Staged VerifyScript(const Settings& settings, const Request& request) {
  jsonlog::Info("Running validation");
  std::string err;
  sigverify::SetRawPub(settings.publicKey, &err);  // a key that fails to load fails Verify below
  Staged staged{.dirPath = request.workDir,
                .scriptPath = base::CleanPath(request.workDir + "/" + request.scriptArg)};
  const std::string fstab = settings.strictStaging ? ReadFstab(staged) : std::string();
  const std::string mountinfo = settings.strictStaging ? ReadMountinfo(staged) : std::string();
  sigverify::Digest sum;
  staging::UserMounts userMounts;
  std::optional<PendingRefusal> refusal;
  {
    loginuid::CallerMaySignal phase;
    userMounts = staging::UserMounts::Resolve(staging::UserMountPointsOf(fstab), mountinfo);
    refusal = DigestScript(settings, request, userMounts, &staged, &sum);
  }
  if (refusal) Refuse(refusal->shown, refusal->recorded);
  std::vector<std::uint8_t> signature;
  if (!base::DecodeHex(settings.helperSignHex, &signature, &err)) {
    Refuse("Unable to decode hex to byte data: " + err);
  }
  if (!sigverify::Verify(sum, signature)) {
    Refuse("tov_helper " + staged.scriptPath + " did not match signature");
  }
  if (settings.strictStaging) CheckTreeBeside(request, userMounts, staged);
  return staged;
}

// Verifies the script, or in a build without a signature lets it run
// unverified where that is allowed (see VerifyScript).
Staged CheckScript(const Settings& settings, const Request& request) {
  if (ClassifyHelperSignature(settings.helperSignHex, settings.publicKey) !=
      HelperSignature::Placeholder) {
    return VerifyScript(settings, request);
  }
  CheckUnsignedBuildMayRun();
  jsonlog::Info("Skipping validation");
  return {.dirPath = request.workDir, .scriptPath = {}};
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
  Staged staged = CheckScript(settings, request);
  std::vector<std::string> args = InterpreterArgs(request.scriptArg, request.words);
  ShowArguments(args);
  tovexec::ChildCommand child =
      tovexec::CommandContext(*invocation.ctx, settings.trustedPath, request.python, args);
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
