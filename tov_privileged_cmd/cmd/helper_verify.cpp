#include "tov_privileged_cmd/cmd/helper_verify.h"

#include <sys/auxv.h>

#include <optional>
#include <vector>

#include "audit/audit.h"
#include "base/errno_text.h"
#include "base/escape.h"
#include "base/exit_status.h"
#include "base/hex.h"
#include "base/path.h"
#include "jsonlog/jsonlog.h"
#include "loginuid/loginuid.h"
#include "sigverify/key.h"
#include "sigverify/verify.h"
#include "staging/fstab.h"
#include "staging/tree_beside.h"
#include "tov_privileged_cmd/cmd/caller_names.h"
#include "tov_privileged_cmd/cmd/tov_helper.h"
#include "tov_privileged_cmd/cmd/tov_helper_sign.h"

namespace commands {

void RefuseHelper(std::string_view message, std::string_view recorded) {
  audit::RecordRefusal(recorded);
  base::ExitWithMessage(base::ExitStatus::Refused, message);
}

void RefuseHelper(std::string_view message) { RefuseHelper(message, message); }

namespace {

// The script in a build without a signature: it runs unverified for root
// (and through sudo), which could run it anyway, but never for a caller
// that reached root only through the set-user-id bit.
void CheckUnsignedBuildMayRun() {
  if (getauxval(AT_SECURE) == 0) return;
  RefuseHelper("This build carries no helper signature: tov_helper does not run set-user-id\n");
}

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
  return {prefix + base::EscapeHostile(NameForCaller(path, callerPath)) + " " + reason + "\n",
          prefix + base::EscapeHostile(path) + " " + reason + "\n"};
}

PendingRefusal Plain(std::string message) { return {message, message}; }

// The script could not be digested: `what` says why.
std::string SignatureFailure(const std::string& path, const std::string& what) {
  return "Failed to get signature from '" + path + "': " + what;
}

// The caller's --workdir and script argument as one path, as the kernel
// would take it: "." and empty elements dropped, ".." kept.
std::string AsWritten(const ScriptToVerify& request) {
  const bool rooted = request.workDir.starts_with('/');
  std::string path;
  for (const std::string& element : base::Elements(request.workDir + "/" + request.scriptArg)) {
    if (rooted || !path.empty()) path += '/';
    path += element;
  }
  return path;
}

// No tree is trusted while /etc/fstab lets users mount (see
// staging/fstab.h): decided by the file alone, read as root before the
// caller may signal the tool. The message names the entry's mount point
// when the caller may read the file itself.
void CheckFstab(const Staged& staged) {
  constexpr char FSTAB[] = "/etc/fstab";
  staging::FstabText fstab;
  int errnum = 0;
  if (!staging::ReadFstab(FSTAB, &fstab, &errnum)) {
    RefuseHelper(SignatureFailure(staged.scriptPath,
                                  std::string("open ") + FSTAB + ": " + base::ErrnoText(errnum)));
  }
  staging::Refusal why;
  if (staging::LetsNoUserMount(fstab.text, &why)) return;
  const std::string prefix = "Untrusted staging path: ";
  const std::string named = prefix + base::EscapeHostile(why.path) + " " + why.reason + "\n";
  RefuseHelper(fstab.othersMayRead ? named : prefix + "a mount point " + why.reason + "\n",
               named);
}

// Opens the script and its work directory through a path only root can
// change (see staging/staged_script.h), so that the file digested is the
// file the interpreter runs, from a directory that is root's. Fills in the
// directory and, for a name that is not clean, the names: the directory as
// resolved, the script as resolved where the caller may name it.
std::optional<PendingRefusal> OpenStaged(const ScriptToVerify& request, Staged* staged) {
  staging::Refusal why;
  const bool keepNames = NamesWhatIsResolved(request.workDir);
  const std::string callerPath = CallerPath(request.workDir, request.scriptArg);
  if (staging::OpenStagedScript(request.workDir, request.scriptArg, &staged->found, &why)) {
    if (!keepNames) {
      staged->dirPath = staged->found.dirPath;
      if (CallerMayName(staged->found.scriptPath, callerPath)) {
        staged->scriptPath = staged->found.scriptPath;
      }
    }
    return std::nullopt;
  }
  if (why.errnum != 0) {
    // Named as resolved where the caller may see that, else as the caller
    // wrote it: the path the open failed on, which the cleaned text need not
    // be ("B/nosuch/../w" is missing where "B/w" is not).
    std::string path = staged->scriptPath;
    if (!keepNames) {
      const bool showWhere = !why.path.empty() && CallerMayName(why.path, callerPath);
      path = showWhere ? why.path : AsWritten(request);
    }
    return Plain(SignatureFailure(path, "open " + path + ": " + base::ErrnoText(why.errnum)));
  }
  return Untrusted(why.path, why.reason, callerPath);
}

// Digests the script: in a strict build the file that passed the staging
// checks, after filling in the directory and the names.
std::optional<PendingRefusal> DigestScript(const Settings& settings, const ScriptToVerify& request,
                                           Staged* staged, sigverify::Digest* sum) {
  std::string err;
  bool digested;
  if (!settings.strictStaging) {
    digested = sigverify::ChecksumFromPath(staged->scriptPath, sum, &err);
  } else {
    if (std::optional<PendingRefusal> refusal = OpenStaged(request, staged)) {
      return refusal;
    }
    digested = sigverify::ChecksumFromDescriptor(staged->found.script.get(), staged->scriptPath,
                                                 sum, &err);
  }
  if (digested) return std::nullopt;
  return Plain(SignatureFailure(staged->scriptPath, err));
}

// The tree beside the verified script, from which the interpreter imports:
// all of it root's (see staging::TreeBesideIsRoots). It is walked only now,
// so that a refusal never lists a root-only directory the caller chose.
void CheckTreeBeside(const ScriptToVerify& request, const Staged& staged) {
  staging::Refusal why;
  bool roots;
  std::optional<PendingRefusal> refusal;
  {
    loginuid::CallerMaySignal phase;
    roots = staging::TreeBesideIsRoots(staged.found, &why);
    if (!roots) {
      const std::string reason =
          why.errnum != 0 ? "cannot be checked: " + base::ErrnoText(why.errnum) : why.reason;
      refusal = Untrusted(why.path, reason, CallerPath(request.workDir, request.scriptArg));
    }
  }
  if (refusal) RefuseHelper(refusal->shown, refusal->recorded);
}

// Verifies the script; gives the directory the interpreter is to run in.
// The walks and the digest may take long (the caller names the file), and
// nothing has started yet: meanwhile the caller of a set-user-id start may
// signal the tool, to stop it (see loginuid::CallerMaySignal, which also
// keeps the script's text in root's memory out of any core file).
Staged VerifyScript(const Settings& settings, const ScriptToVerify& request) {
  jsonlog::Info("Running validation");
  std::string err;
  sigverify::SetRawPub(settings.publicKey, &err);  // a key that fails to load fails Verify below
  Staged staged{.dirPath = request.workDir,
                .scriptPath = base::CleanPath(request.workDir + "/" + request.scriptArg)};
  if (settings.strictStaging) CheckFstab(staged);
  sigverify::Digest sum;
  std::optional<PendingRefusal> refusal;
  {
    loginuid::CallerMaySignal phase;
    refusal = DigestScript(settings, request, &staged, &sum);
  }
  if (refusal) RefuseHelper(refusal->shown, refusal->recorded);
  std::vector<std::uint8_t> signature;
  if (!base::DecodeHex(settings.helperSignHex, &signature, &err)) {
    RefuseHelper("Unable to decode hex to byte data: " + err);
  }
  if (!sigverify::Verify(sum, signature)) {
    RefuseHelper("tov_helper " + staged.scriptPath + " did not match signature");
  }
  if (settings.strictStaging) CheckTreeBeside(request, staged);
  return staged;
}

}  // namespace

Staged CheckScript(const Settings& settings, const ScriptToVerify& request) {
  if (ClassifyHelperSignature(settings.helperSignHex, settings.publicKey) !=
      HelperSignature::Placeholder) {
    return VerifyScript(settings, request);
  }
  CheckUnsignedBuildMayRun();
  jsonlog::Info("Skipping validation");
  return {.dirPath = request.workDir, .scriptPath = {}};
}

}  // namespace commands
