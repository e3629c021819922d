// What an administrator must know to deploy the tool: DEPLOYMENT, SECURITY,
// ENVIRONMENT and FILES. SECURITY.md states the same rules at length; the
// test doc_facts_test.cpp holds both texts to the code on the facts that
// matter (the environment of a set-user-id start, PATH, the staging rules,
// the records).
#include "base/path.h"
#include "packaging/man_page.h"
#include "packaging/roff.h"
#include "tov_privileged_cmd/cmd/tov_helper.h"

namespace manpage {

namespace {

// ".TP" entry: a tag already set as roff, then one paragraph of plain text.
std::string Entry(std::string_view tag, std::string_view text) {
  // The tag goes in as it stands, so a caller picks its font with a macro such as ".B PATH" and
  // must put variable parts through Escape first. The tag has to be exactly one input line,
  // because .TP takes the next line as its tag; a second line would become part of the text. Only
  // the text goes through Block.
  return ".TP\n" + std::string(tag) + "\n" + Block(text);
}

// Returns finished roff, not plain text: SecuritySection appends it without Block, so escapes and
// macros must be written out here. Each result ends with a newline because the caller adds ".PP"
// straight after it, and a roff request counts only at the start of a line.
std::string HelperSignatureText(commands::HelperSignature signature) {
  switch (signature) {
    // No macro and no .PP, so the sentence simply continues the paragraph on tov_helper that comes
    // before it.
    case commands::HelperSignature::Real:
      return "This build carries a signature and a key.\n";
    case commands::HelperSignature::Incomplete:
      // The line break inside the text is only an input break: roff fills both lines into one
      // sentence.
      return "This build carries only one of the signature and the key: it refuses every\n"
             "helper script.\n";
    // Leaves the switch for the text below, so every path returns a value. There is no default
    // label: a new enumerator needs its own case, or the page would claim that the build has
    // neither signature nor key.
    case commands::HelperSignature::Placeholder:
      break;
  }
  // .B sets only its own input line in bold, so the warning stands out and the two lines after it
  // return to the normal font. The hyphens of "set\-user\-id" are escaped by hand because nothing
  // escapes this text later.
  return ".B This build carries neither signature nor key:\n"
         "started by root or through sudo it runs the helper script unverified;\n"
         "started set\\-user\\-id, tov_helper refuses with status 99.\n";
}

}  // namespace

// Joins three pieces: how to install the tool, a sentence for the group root alone, and the
// conditions on the host. Group, program name and search path come from the build facts, so the
// page describes the build it is made for; the rest is fixed prose to be kept in step by hand.
std::string DeploymentSection(const BuildFacts& s) {
  // Used below inside plain text for Block, hence without Escape, unlike the path tags in
  // FilesSection.
  const std::string& group = s.installGroup;
  // With the group "tov" and the program "tov_privileged_cmd" the command reads "chown root:tov
  // tov_privileged_cmd; chmod 4750 tov_privileged_cmd". The order matters: on Linux a chown of an
  // executable clears its set-user-id bit, so chmod must come last. In 4750 the 4 is set-user-id,
  // 7 gives the owner everything, 5 lets the group read and execute, and 0 shuts out all others.
  std::string out =
      ".SH DEPLOYMENT\n" +
      Block("The tool must be able to make its user and group ids 0, in one of two ways.\n"
            "\n"
            "Set-user-id root and executable by the framework's service group only. "
            "cmake --install and the packages of this build (Debian and RPM) install it so: "
            "owner root, group " + group +
            " (the build setting TOV_INSTALL_GROUP), mode 4750, as by\n"
            "  chown root:" + group + " " + s.program + "; chmod 4750 " + s.program + "\n"
            "\n"
            "Anyone who can run it can remove any file as root: the group must hold the "
            "service account alone.");
  // Mode 4750 gives others no access, so a file of root:root can be executed by root alone and the
  // service account would be locked out. For a group such as "tov" nothing is added.
  if (group == "root") {
    // Added as raw roff after the last paragraph above, which it continues. Its newline is needed
    // so that the .PP that follows starts a line.
    out += "With the group root, only root can run it until its group is changed.\n";
  }
  // .PP opens a new paragraph whether or not the sentence on root was added. In the usermod
  // command -a matters: -G alone would replace the account's other supplementary groups. The
  // search path is printed from trustedPath, which gen_manpage fills from the built-in settings,
  // so the page shows the directories this build really uses.
  out += ".PP\n" + Block(
      "The packages create the group when it is missing and leave an administrator's "
      "override of the tool's owner and mode in place (on Debian, an entry of "
      "dpkg-statoverride(1)). They do not add anyone to the group: add the service account "
      "yourself (usermod -aG " + group + " ACCOUNT); the change takes effect at the account's "
      "next login, or the next start of its service. Removing the package leaves the group "
      "and the overrides behind.\n"
      "\n"
      "The kernel must honour the set-user-id bit: the tool's directory must not be mounted "
      "nosuid, and the caller must not run with no_new_privs (systemd's NoNewPrivileges=yes, "
      "setpriv --no-new-privs). Otherwise every command fails with \"Failed to drop "
      "loginuid: operation not permitted\" (see DIAGNOSTICS).\n"
      "\n"
      "Or through sudo(8), from a sudoers rule for the service account.\n"
      "\n"
      "The tool finds sudo and the Python interpreter only in the trusted search path "
      "compiled into this build:\n"
      "  " + s.trustedPath + "\n"
      "\n"
      "The caller's PATH plays no part. A candidate is used only if the file and its "
      "directory are owned by root and writable by no group or other; otherwise it is "
      "passed over. sudo must permit root the argument vectors of the commands (Debian's "
      "default sudoers does); the programs it runs by a bare name are found by sudo itself, "
      "through the secure_path of sudoers(5): keep one set.\n"
      "\n"
      "The helper script's tree must be laid out as SECURITY describes: root's, from / down. "
      "tov_helper refuses while /etc/fstab lets users mount (an entry with the option user, "
      "users, owner, group or x-udisks-auth), since a user could mount its own files over the "
      "tree after the check: remove those options from such entries (the installer's cdrom "
      "line is the usual one).");
  return out;
}

// Only the signature sentence depends on the build; it is set between two blocks of fixed prose,
// right after the description of the signature check.
std::string SecuritySection(const BuildFacts& s) {
  // Take care when rewording: doc_facts_test.cpp searches the page for exact phrases, such as
  // "only TERM, LANG, LANGUAGE, LC_* and TZ", with the names in the order AllowlistEnvironment
  // returns them. "The first four" leans on that order too, TZ being the fifth. Line breaks are
  // free, since the test squeezes white space. The limits of 10,000 entries and 16 levels are
  // typed as text, not taken from a constant, so a change to them must be carried over here by
  // hand.
  return ".SH SECURITY\n" +
         Block("The tool refuses, with status 2 and before anything runs, a flag value that a "
               "program running as root would read as an option rather than as the operand "
               "meant: a device, path or mount point beginning with \"-\". getmac --nic must "
               "name one interface (no /, . or ..).\n"
               "\n"
               "tov_helper checks the RSA signature (PKCS #1 v1.5, SHA-256) of the helper script "
               "against the key built into the tool and refuses, with status 99, a script that "
               "does not match, an empty --workdir, a --workdir or --relpath beginning with "
               "\"-\", a --relpath that is absolute or holds \"..\", and a --py other than "
               "python with an optional version. It then runs the interpreter as root in the "
               "work directory, not through sudo.") +
         HelperSignatureText(s.helperSignature) + ".PP\n" +
         Block("Because the caller chooses --workdir and --relpath, the tool itself makes sure "
               "the file verified is the file run, from a directory only root can change. It "
               "resolves the path from / one element at a time, following only symbolic links "
               "owned by root, and accepts it only if every directory on it is owned by root and "
               "not writable by group or others, and no element is on a nosuid mount or below "
               "/media or /run/media. While /etc/fstab lets users mount, no tree is trusted at "
               "all: what a user may mount over cannot be told by looking at paths. A "
               "world-writable directory with the sticky bit (/tmp) may be passed through only "
               "towards an entry owned by root, and is never the work directory or the "
               "script's directory. The script must be a regular file owned by root and not "
               "writable by group or others. Then the script's whole directory is walked: "
               "every entry in it and below it must be owned by root and not writable by group "
               "or others, at most 10,000 entries and 16 levels deep. The digest is computed "
               "from the file that passed these checks and the interpreter starts in the "
               "directory that passed them. While the tool walks and digests, the caller may "
               "cancel it with SIGTERM or SIGINT. A refusal names the path and why (see "
               "DIAGNOSTICS). Modules the script imports from elsewhere on the interpreter's "
               "path, the interpreter and the system's libraries are trusted as they lie.\n"
               "\n"
               "When the tool was started set-user-id, every child (sudo and the interpreter "
               "alike) gets of the caller's environment only TERM, LANG, LANGUAGE, LC_* and TZ, "
               "and only with values that cannot name a file (no / or % in the first four; TZ "
               "may name a file only below /usr/share/zoneinfo/, without a .. element), plus "
               "PATH set to the trusted search path, HOME=/root, USER=root, LOGNAME=root and "
               "SHELL=/bin/sh. Everything else, PYTHONPATH and the loader variables included, "
               "is removed. Started by root or through sudo, the tool passes its environment "
               "on as it is, PYTHONPATH included.\n"
               "\n"
               "Every child starts with no signal blocked and every signal at its default "
               "action, but for those the caller ignored (SIGCHLD aside), which stay ignored; "
               "with the descriptors 0 (the null device), 1 and 2 and no other; with the "
               "caller's umask plus 022 and no core files. In a set-user-id start the resource "
               "limits a caller may lower to hurt a root child (RLIMIT_FSIZE, NOFILE, NPROC, "
               "CPU, STACK, AS, DATA, SIGPENDING, MSGQUEUE, RTTIME, MEMLOCK) are raised to a "
               "fresh root session's floor first.\n"
               "\n"
               "While a child runs, the caller may signal the tool: SIGTERM, SIGINT, SIGHUP, "
               "SIGQUIT, SIGUSR1 and SIGUSR2 are passed on to the child. SIGKILL cannot be "
               "passed on and leaves the child running: a framework's timeout should send "
               "SIGTERM first.\n"
               "\n"
               "Every program run as root, and every refusal after a command was found, is "
               "recorded in the system log (see SYSTEM LOG).");
}

// Takes no build facts, so it can only speak of "the trusted search path"; the directories
// themselves are printed under DEPLOYMENT.
std::string EnvironmentSection() {
  // .BR alternates bold and roman from one argument to the next, so the variable names come out
  // bold and the commas between them roman; the quotes keep each comma and its space together as
  // one argument. The closing paragraph repeats the fixed variables of SecuritySection. The
  // document test accepts a phrase found anywhere on the page, so one copy can go stale unnoticed:
  // change both together.
  return ".SH ENVIRONMENT\n" +
         Entry(".B BASH_COMP_DEBUG_FILE",
               "When set, a completion request appends its debug lines to the file it names, "
               "opened (and created if missing) with the caller's own rights: any file the "
               "caller can append to, a pipe, a terminal or /dev/stderr included.") +
         Entry(".B TZ",
               "The time zone of the times in log lines and in the records' headers. Passed on "
               "to a child of a set-user-id start only when it names no file outside "
               "/usr/share/zoneinfo/.") +
         Entry(".BR LANG \", \" LANGUAGE \", \" LC_* \", \" TERM",
               "Passed on to a child of a set-user-id start only when the value holds no / or "
               "%.") +
         Entry(".B PATH",
               "Not used to find sudo or the interpreter. A child of a set-user-id start gets "
               "PATH set to the trusted search path instead; started by root or through sudo, "
               "the tool passes the caller's PATH on.") +
         ".PP\n" +
         Block("In a set-user-id start every other variable is removed from the environment "
               "of the children; the tool adds HOME=/root, USER=root, LOGNAME=root and "
               "SHELL=/bin/sh.");
}

// One page serves the Debian package, the RPM and cmake --install, so both zsh directories are
// listed whichever way the tool was installed.
std::string FilesSection(const BuildFacts& s) {
  // Built from the default work directory and script path that the tool's own header declares, so
  // the entry follows a change of either. The conversions to std::string are there for the joins
  // with +.
  const std::string script = base::CleanPath(std::string(commands::DEFAULT_WORK_DIR) + "/" +
                                             std::string(commands::DEFAULT_SCRIPT_RELPATH));
  // Tags holding a variable part go through Escape, because Entry inserts tags unchanged. The
  // completion file names follow the program name, as each shell looks them up by command:
  // "_tov_privileged_cmd" for zsh, "tov_privileged_cmd.fish" for fish. The examples directory is a
  // fixed name with hyphens and does not follow a change of the program name.
  return ".SH FILES\n" +
         Entry(".I " + Escape(script),
               "The helper script that tov_helper verifies and runs, by default (--workdir and "
               "--relpath); its directory and everything in it must be root's (see SECURITY).") +
         Entry(".I /etc/fstab",
               "Read by tov_helper, which refuses while an entry lets users mount (the option "
               "user, users, owner, group or x-udisks-auth; see SECURITY).") +
         Entry(".I /dev/log", "The socket the records are sent to (see SYSTEM LOG).") +
         Entry(".I /etc/passwd", "Read directly for the caller's user name in the records.") +
         Entry(".I /proc/self/loginuid", "The caller's audit login id, for the records.") +
         Entry(".I " + Escape("/usr/share/bash-completion/completions/" + s.program),
               "The bash completion script, which bash-completion loads when the command is "
               "first completed.") +
         Entry(".I " + Escape("/usr/share/zsh/vendor-completions/_" + s.program),
               "The zsh completion script, where the Debian package and cmake --install put "
               "it: Debian's zsh reads it there.") +
         Entry(".I " + Escape("/usr/share/zsh/site-functions/_" + s.program),
               "The zsh completion script, where the RPM puts it: the zsh of RPM-based "
               "distributions reads it there.") +
         Entry(".I " + Escape("/usr/share/fish/vendor_completions.d/" + s.program + ".fish"),
               "The fish completion script.") +
         Entry(".I " + Escape("/usr/share/doc/tov-privileged-cmd/examples/"),
               "Example configurations for collecting the records on a collector: rsyslog "
               "forwarding over RELP (host and collector) and journald's upload (see SYSTEM "
               "LOG).") +
         ".PP\n" +
         Block("The paths are those of the packages; cmake --install puts the same files "
               "below its prefix (CMAKE_INSTALL_PREFIX, /usr/local unless set).");
}

}  // namespace manpage
