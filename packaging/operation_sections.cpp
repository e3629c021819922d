// What an administrator meets while the tool is in use: SYSTEM LOG (the
// records and how to read them), DIAGNOSTICS (each message that is not a
// usage error, and what to check) and EXAMPLES (everyday commands).
#include "audit/log_socket.h"
#include "audit/record.h"
#include "packaging/man_page.h"
#include "packaging/roff.h"
#include "staging/refusal.h"
#include "tov_privileged_cmd/cmd/root_command.h"

namespace manpage {

namespace {

// Builds one hanging paragraph: .TP takes the next input line as the tag and sets the text after
// it indented. The tag goes in as it stands, so it must be finished roff on a single line, with
// its data already escaped by Bold or Message; a line break inside it would push the rest into the
// body. The text is the opposite: plain words, which Block escapes. The result ends with a line
// break as long as the text isn't blank, so entries can be joined with + and nothing between them.
std::string Entry(std::string_view tag, std::string_view text) {
  // For the tag Bold("PWD") this gives the lines .TP, then \fBPWD\fR, then "The caller's working
  // directory." An empty line inside the text would make Block write .PP, which ends the hanging
  // indent, so the rest would fall back to the section's margin; keep an entry's text to one
  // paragraph.
  return ".TP\n" + std::string(tag) + "\n" + Block(text);
}

// A message as the tool writes it, in bold; <...> stands for a part that varies.
std::string Message(std::string_view text) { return Bold(text); }

// One row of the record description. Both views point at string literals, which live as long as
// the program, so the table owns nothing; a view of a temporary string would dangle.
struct Field {
  // Plain text: FieldList passes it through Bold, so a hyphen or backslash here needs no roff
  // escape, only the C++ one.
  std::string_view name;
  // Plain text as well, escaped later by Block. In the ARGV row the C++ source \\\" is the two
  // characters \" in memory, and Escape turns them into \e\(dq, which man shows as \" again. Roff
  // written here, such as \fB, would appear on the page as typed. A row's meaning is one line
  // without a line feed, however many source literals it is joined from, so a space is needed at
  // the end of a piece where words meet.
  std::string_view meaning;
};

// The order of the rows is the order on the page. The names are literals, not constants from
// audit/record.h, so the compiler won't notice when a field is renamed or added on the writing
// side: change the row by hand along with it. Some rows lean on others: RUN says which records
// share an id, STATUS and CAUSE describe end records, and REFUSED belongs to refusals.
// SystemLogSection also mentions IGNORED, RUN and STATUS in its prose, so a renamed row has to be
// followed there too.
constexpr Field RECORD_FIELDS[] = {
    {"USER(UID)",
     "The caller's real user id, taken before the privilege step, and its name from "
     "/etc/passwd (the number again when no entry has it)."},
    {"RUN",
     "The run id: 16 hexadecimal digits from the kernel's random source, made when the tool "
     "sends its first record and the same in every record of that invocation (the start and "
     "end records, all four pairs of prestage disable_hugepages, or a refusal), so that a "
     "collector pairs them and counts each run once. unknown where the kernel had no random "
     "bytes to give (early in boot)."},
    {"LOGINUID",
     "The audit login id of the caller's session; unset when it has none. Where it is unset a "
     "process may set it once without privilege: it corroborates the user id, it does not "
     "prove it."},
    {"TTY", "The controlling terminal (pts/3, tty1), unknown when there is none."},
    {"PWD", "The caller's working directory."},
    {"COMMAND", "The command as typed after the program name (files rm)."},
    {"IGNORED",
     "The positional words a command that takes none was given, which it ignored, in every "
     "record of the run: yum_kernel list runs what yum_kernel runs and records IGNORED=list; "
     "files rm --force false -p /x records IGNORED=false. Written as ARGV writes words. "
     "impitool and tov_helper pass their words on and never carry it."},
    {"PROGRAM", "The file executed: sudo, or the interpreter for tov_helper."},
    {"CHDIR", "The program's working directory, when it is not the caller's (tov_helper)."},
    {"ARGV",
     "The exact argument vector; a word that is empty or holds a space or \" is written in "
     "double quotes, with \\\" inside."},
    {"STATUS",
     "In the end record: the exit status, the signal that ended the program (SIGKILL), or not "
     "started (the tool then exits 255)."},
    {"CAUSE",
     "In an end record whose program did not start or could not be waited for: why (sudo not "
     "found on the trusted search path ..., execute FILE: exec format error, enter the work "
     "directory DIR: no such file or directory, a signal to stop came before the start)."},
    {"REFUSED", "In a refusal: the reason, as the message on standard error says it."},
};

std::string FieldList() {
  std::string out;
  // The name is escaped here and the meaning is not, because Entry escapes its text but not its
  // tag. Escaping the meaning as well would do it twice: a hyphen would become \- and then \e\-,
  // and the page would show a backslash before it.
  for (const Field& field : RECORD_FIELDS) out += Entry(Bold(field.name), field.meaning);
  return out;
}

}  // namespace

// The section is put together from five parts: the heading, a Block of introduction, the field
// list, a bare .PP, and a Block with the examples and the rules of delivery. The list can't go
// inside a Block, which would escape its macros, so the prose is split around it. Sizes, the wait,
// the cut marker and the socket path come from the audit constants and follow them when they
// change; the prose around them, such as the levels and the statuses, is fixed text and has to be
// kept in step by hand.
std::string SystemLogSection() {
  // A syslog priority is the facility times 8 plus the level, so the integer division drops the
  // level and leaves the facility. For authpriv (10) at level notice (5) that is 10 * 8 + 5 = 85,
  // and 85 / 8 = 10.
  const int facility = audit::PRIORITY_NOTICE / 8;
  // Used for the number in the introduction and in the journalctl command further down.
  // ExamplesSection has the same command with 10 written out, so a change of facility must be made
  // there too.
  const std::string facilityNumber = std::to_string(facility);
  // Adjacent literals join before + is applied, and the constants are wrapped in std::string so
  // that + has a string to work with. Spliced values pass through Block with the words around them
  // and need no escaping of their own. Two spaces after a line feed make a literal line, which
  // keeps a sample record or a command unfilled. The usage of tov-audit-check gets those two
  // spaces once, at its start, so a usage of several lines would need them on the later lines too,
  // or these would be set as ordinary text.
  return ".SH \"SYSTEM LOG\"\n" +
         Block("Every program the tool starts as root leaves two records in the system log, "
               "facility authpriv (number " + facilityNumber + ", where sudo's go), tagged "
               "tov_privileged_cmd: one before it starts, level notice, and one after it ended, "
               "level notice for status 0 and warning otherwise. prestage disable_hugepages "
               "leaves a pair for each of its steps, tov_helper a pair for the interpreter. A "
               "refusal after the command was found (a failed check of a flag value, status 2; "
               "a helper script the tool would not run or a failed privilege step, status 99; "
               "resource limits it could not restore, status 255) leaves one record, level "
               "warning, with its reason. Help, completion requests and command-line errors "
               "leave nothing: nothing was tried as root. Words after a command that takes "
               "none change nothing it does, as ever; every record of the run names them "
               "(IGNORED).\n"
               "\n"
               "A record is the caller and the command, in fields separated by \" ; \":") +
         FieldList() +
         ".PP\n" + Block(
               "The user nobody running getmac --nic lo from /tmp/work on pts/0, then files rm "
               "with a refused path, as /var/log/auth.log shows them:\n"
               "  Dec 15 08:04:55 host tov_privileged_cmd[1123]: " +
               std::string(EXAMPLE_START_RECORD) + "\n"
               "  Dec 15 08:04:57 host tov_privileged_cmd[1128]: " +
               std::string(EXAMPLE_REFUSAL_RECORD) + "\n"
               "\n"
               "The end record of the same run carries STATUS=0 besides. Every value is "
               "escaped, so that no caller can end a record early or forge another: a control "
               "character and every byte that is not valid UTF-8 become \\xHH, ; becomes \\x3b "
               "and \\ becomes \\\\. A record, header included, is at most " +
               std::to_string(audit::RECORD_MAX_BYTES) +
               " bytes, sent as one datagram; a longer one is cut inside its longest values, "
               "each cut value ending in " + std::string(audit::CUT_MARKER) +
               ", so that STATUS always arrives. Both records are sent with root's "
               "credentials. The header's time is the tool's local time, which follows the "
               "caller's TZ.\n"
               "\n"
               "The records go to " + std::string(audit::LOG_SOCKET) +
               ". A host without it (a container without a system logger) keeps no records, "
               "and nothing is said. The start record is delivered before the program starts: "
               "while the logger's queue is full the tool waits, and the caller may cancel with "
               "SIGTERM or SIGINT, in which case nothing runs. Such a signal that comes after "
               "the start record was sent and before the program starts keeps it from "
               "starting: the end record says not started, and the tool then ends by that "
               "signal, as sudo does. A start record loses its end record only to the caller's "
               "SIGKILL, while the program runs or while the end record waits for a full "
               "queue. A record the logger refuses (a "
               "stopped logger), or a refusal record it does not take within " +
               std::to_string(audit::SEND_WAIT_MS) +
               " ms, is lost: the command runs all the same, as with sudo's default, and "
               "standard error gets one line for the whole run (see DIAGNOSTICS). A build "
               "configured with TOV_AUDIT_LOG=OFF writes no records.\n"
               "\n"
               "To read them, with journald or under rsyslog (/var/log/secure on RPM-based "
               "hosts):\n"
               "  journalctl SYSLOG_FACILITY=" + facilityNumber + " -t tov_privileged_cmd\n"
               "  grep tov_privileged_cmd /var/log/auth.log\n"
               "\n"
               "Whoever becomes root on a host can erase its log, so a fleet keeps the records "
               "on a collector as well. Under rsyslog each host forwards authpriv over RELP, "
               "which the collector acknowledges record by record, through a disk-assisted "
               "queue that holds the records while the collector is away, with TLS between "
               "hosts: each side proves its name with a certificate of the fleet's own CA; "
               "under journald systemd-journal-upload sends the journal to "
               "systemd-journal-remote. Examples for both ends of both ways, and the check "
               "tov-audit-check, are in /usr/share/doc/tov-privileged-cmd/examples; the README "
               "in /usr/share/doc/tov-privileged-cmd shows how to make the certificates. "
               "RELP delivers at least once: after a broken connection a record may arrive "
               "twice, byte for byte the same; a restart of a host's rsyslogd during an outage "
               "keeps its queue but loses the few records it had already written into the "
               "broken connection. A collector counts each record once and pairs a run's "
               "records by its RUN id. It should alert on a start record with no end record "
               "(the program still runs, the tool was killed, or the end record was lost), "
               "on every refusal, and on the warning audit record lost: it reaches no log, "
               "only the caller's standard error, so the framework's own log must carry it to "
               "the collector; it means the host's logger refused a record.\n"
               "\n"
               "  " + std::string(AUDIT_CHECK_USAGE) + "\n"
               "\n"
               "does this for the collector's files: it prints one line for each finding, "
               "with host, time, run id, user and command, counts identical lines once, and "
               "exits 0 when nothing needs attention, 1 when something does, 2 when a file "
               "cannot be read or the usage is wrong. A start record counts once it is older "
               "than the grace (3600 seconds by default) measured against the newest line of "
               "the files. Hourly from cron on the collector, which mails what it prints:\n"
               "  17 * * * * root /usr/local/sbin/tov-audit-check /var/log/hosts/*/auth.log");
}

// From the build facts this takes the install group and the program name; the rest is fixed text,
// the list of staging reasons and the privilege message. The order of the entries carries meaning.
// The introduction speaks of the first message as the caller's and of a line of standard output at
// the end, so the Permission denied entry must stay first and Arg value last. The privilege entry
// points to "the entry above" and "the causes below", so it must follow the first one directly. A
// new entry belongs somewhere between it and the last.
std::string DiagnosticsSection(const BuildFacts& s) {
  std::string reasons;
  // Taking the reasons from the staging code means that a new one reaches the page without an edit
  // here. They appear in the order in which Reasons() yields them, and of the pair just the text
  // is printed.
  for (const auto& [reason, text] : staging::Reasons()) {
    // The opening quote comes with the separator and the closing one with the text: for two texts
    // a and b the string grows from "a" to "a"; "b". The sentence that uses it goes on with ", or
    // cannot be checked", so it reads properly when there is at least one reason.
    reasons += (reasons.empty() ? "\"" : "; \"") + text + "\"";
  }
  // A reference into the caller's object, which outlives the call. The name is raw text and is
  // used inside entry texts, where Block escapes it.
  const std::string& group = s.installGroup;
  // Nothing is put between the two halves, so any separator has to be the end of the constant
  // itself. The one string serves both as the entry's tag and after REFUSED= in its text, which
  // keeps true the statement that the record gives the same text. It stays unescaped here, since
  // Message escapes it for the tag and Block for the text.
  const std::string privilegeFailed =
      std::string(commands::PRIVILEGE_STEP_FAILED) + "operation not permitted";
  // Where a tag names several messages, each has its own Message call and the commas stand
  // outside, so they print in roman type between bold messages. The entry for 255 has no message
  // to show: its tag is a macro call, where .B sets 255 in bold and \fR switches back for the
  // words after it. That works because Entry leaves tags alone; put through Message, the dot and
  // the backslashes would be printed.
  return ".SH DIAGNOSTICS\n" +
         Block("Usage errors (status 1) print the command's usage and are not listed here. "
               "The first message below comes from the caller, which could not start the "
               "tool, and the one that begins with sudo: from sudo; the others are the tool's "
               "own, written on standard error (but for the line of standard output at the "
               "end), and its JSON log lines (level error) may come before them.") +
         Entry(Message("sudo: unable to execute /usr/bin/" + s.program + ": Permission denied") +
                   ", " + Message("<shell>: " + s.program + ": Permission denied"),
               "The likeliest first error (sudo exits 1, a shell 126 or 127): the kernel "
               "refused to execute the tool, because the calling account is not in its "
               "group " + group + ", or its membership does not count yet. A process keeps the groups it was "
               "started with, so a membership added later counts only from the account's next "
               "login or the next start of its service (sudo -u starts with the account's "
               "groups as they are now). Add the account to the group (usermod -aG " + group +
               " ACCOUNT), then log it in anew or restart its service; id ACCOUNT shows the "
               "groups of its entry, grep Groups /proc/PID/status those of a running process. "
               "Check also that the tool is still root's with group " + group +
               " and mode 4750 (ls -l) and that its file system is not mounted noexec "
               "(findmnt -T FILE).") +
         Entry(Message(privilegeFailed),
               "Status 99, for every command that runs: the privilege step could not make the "
               "ids 0, because the kernel did not honour the set-user-id bit or the process "
               "lacks a capability. The refusal's record in the system log gives the same "
               "text (REFUSED=" + privilegeFailed + "). With --verbose, a debug line before "
               "the message (Privilege step failed) names each of the causes below that the "
               "tool could see, or says it saw none. (A caller outside the tool's group never "
               "gets here: the kernel refuses to execute the tool, as the entry above says.) "
               "Check that the tool is owned by root with the set-user-id bit, mode 4750 (ls "
               "-l; stat -c '%U %G %a'), that its directory is not mounted nosuid (findmnt -T "
               "FILE), that the caller does not run with no_new_privs (NoNewPrivs: 1 in "
               "/proc/self/status, from systemd's NoNewPrivileges=yes or an option that "
               "implies it, or setpriv --no-new-privs), that it is not run under a tracer "
               "such as strace or gdb (TracerPid in /proc/self/status), and that the "
               "capability bounding set holds CAP_SETUID and CAP_SETGID (CapBnd in "
               "/proc/self/status, capsh --decode).") +
         Entry(Message("Untrusted staging path: <path> <reason>"),
               "Status 99: tov_helper found an element of the path to the script, or (once "
               "the script verified) an entry of the tree beside it, that someone other than "
               "root could change, or an entry of /etc/fstab that lets users mount, and ran "
               "nothing. The reason is one of " +
                   reasons +
                   ", or cannot be checked: followed by a system error (a link that leads "
                   "nowhere). A place inside a directory the caller may not list is shown as "
                   "an entry below the nearest directory it may; the system log's record names "
                   "it in full. Make every directory from / down to the script's, the script "
                   "and everything beside it owned by root and not writable by group or others "
                   "(chown root; chmod go-w), and keep the tree off nosuid mounts and out of "
                   "/media and /run/media. For the reason about /etc/fstab, the "
                   "path is the mount point of the file's first entry with the option user, "
                   "users, owner, group or x-udisks-auth (\"a mount point\" where the caller may "
                   "not read the file), wherever it lies: remove those options from it.") +
         Entry(Message("Failed to get signature from '<script>': <error>"),
               "Status 99: the script could not be opened or read (a missing file: check "
               "--workdir and --relpath). A --workdir whose element before \"..\" is missing "
               "(B/nosuch/../w) is refused so too, named as written, though B/w exists: the "
               "path is resolved as the kernel resolves it. An error reading /etc/fstab is "
               "named the same way (open /etc/fstab: <error>).") +
         Entry(Message("tov_helper <script> did not match signature"),
               "Status 99: the staged script is not the one signed for this build. Stage the "
               "release's script unchanged, or use the build made with its signature.") +
         Entry(Message("This build carries no helper signature: "
                       "tov_helper does not run set-user-id"),
               "Status 99: the build has no signature files; install a release build.") +
         Entry(Message("Unable to decode hex to byte data: <error>"),
               "Status 99: the build's signature file was not hexadecimal text.") +
         Entry(Message("--workdir must not ...") + ", " + Message("--relpath must ...") + ", " +
                   Message("--py must be python, ..."),
               "Status 99: tov_helper refused a flag value (see SECURITY); the message says "
               "which.") +
         Entry(Message("--path must not begin with \"-\"") + ", " +
                   Message("one of halt or reboot must be given") + ", ...",
               "Status 2: a command's check of its flag values failed, after the privilege "
               "step; nothing ran. ketra_shutdown needs exactly one of -r and -H.") +
         Entry(Message("tov_privileged_cmd: audit record lost: /dev/log: <reason>"),
               "A record did not reach the system log: the logger is stopped (connection "
               "refused), or its queue stayed full while a refusal was recorded. A program "
               "that was to run ran all the same, and the status is its own. Check "
               "systemctl status "
               "systemd-journald (or rsyslog), and the log for a flood.") +
         Entry(Message("Failed to restore resource limit RLIMIT_<name>: <error>") + ", " +
                   Message("Failed to read resource limit RLIMIT_<name>: <error>"),
               "Status 255, nothing started: the caller's hard limit is below a fresh root "
               "session's floor and cannot be raised without CAP_SYS_RESOURCE (a container, "
               "for instance). Raise the caller's limits (ulimit -H -a, prlimit, the service's "
               "Limit*= settings).") +
         Entry(Message("Failed to disable core files") + ", " +
                   Message("Failed to run as the caller: <error>") + ", " +
                   Message("Failed to regain privilege: <error>"),
               "Status 255: a system call the tool relies on failed; nothing (further) ran.") +
         Entry(Message("sudo: <program>: command not found"),
               "Status 1, from sudo, which the tool started as root: the program the command "
               "runs is not installed on this host (vsish and lsiutil, for instance, exist "
               "only where their vendor's tools are), or not where the command names it, or "
               "not on the secure_path of sudoers(5) when the command names it bare. The tool "
               "passes sudo's status on as any program's, so the end record says STATUS=1. "
               "Install the program where the command names it (see COMMANDS for each "
               "command's argument vector), or leave the command unused on this host.") +
         Entry(".B 255 \\fRwithout a message\\fP",
               "The program was not started or did not end normally: sudo or the interpreter "
               "is missing from the trusted search path, or is there but not owned by root or "
               "writable by a group or others (it is then passed over); the command python, "
               "tov_helper's default interpreter, comes with a package of its own "
               "(python-is-python3 on Debian, python-unversioned-command on Fedora and RHEL), "
               "which --py python3 does without; the work directory "
               "is gone; the caller's signal arrived before the start; or a signal ended the "
               "program. The end record's STATUS says which (not started, or the signal), "
               "and its CAUSE why a program did not start; with --verbose, a debug line on "
               "standard error says the same.") +
         Entry(Message("Arg value {<word>}"),
               "On standard output, and no error: before it starts the interpreter, tov_helper "
               "writes one such line for each word it passes to the script after the script's "
               "path, in order; a word that holds a space is shown, and passed, in single "
               "quotes (Arg value {'my id'}). What the script writes follows.");
}

// A single Block makes the whole section. Each example is a sentence, its commands indented by two
// spaces right below it, and an empty line. Block turns that into the filled sentence, .RS 4 and
// .nf, the commands, then .fi and .RE, and .PP before the next sentence. Without the two spaces a
// command would be filled into the sentence above it.
std::string ExamplesSection() {
  // Line feeds, not source lines, decide what is one line on the page: the second files stat
  // command is split over two literals and prints as one. The last command has no line feed after
  // it; Block still closes the literal block and ends the section with a line break.
  return ".SH EXAMPLES\n" +
         Block("Run as a member of the tool's group; each command's own example is in its "
               "entry above.\n"
               "\n"
               "Check that the tool works (status 0; nothing is changed):\n"
               "  $ tov_privileged_cmd test --path /\n"
               "\n"
               "Show a file's status, or only its owner, group and mode:\n"
               "  $ tov_privileged_cmd files stat --path /etc/hostname\n"
               "  $ tov_privileged_cmd files stat -c '%U %G %a' --path "
               "/usr/bin/tov_privileged_cmd\n"
               "\n"
               "Read a network interface's MAC address, and list the NVMe disks:\n"
               "  $ tov_privileged_cmd getmac --nic lo\n"
               "  $ tov_privileged_cmd disk_checks nvme\n"
               "\n"
               "Run the staged helper script with the words after -- (its own, not the tool's):\n"
               "  $ tov_privileged_cmd tov_helper -- status --verbose\n"
               "  $ tov_privileged_cmd tov_helper --py python3 -- status\n"
               "\n"
               "Reboot the host now; ketra_shutdown needs exactly one of -r (reboot) and -H "
               "(halt), and ends with status 2 given neither or both:\n"
               "  $ tov_privileged_cmd ketra_shutdown -r\n"
               "\n"
               "Read the records of today's runs:\n"
               "  $ journalctl SYSLOG_FACILITY=10 -t tov_privileged_cmd --since today");
}

}  // namespace manpage
