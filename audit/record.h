// The text of an audit record: who started which program as root, and how
// it ended. Pure functions over their inputs, so every rule of the format can
// be tested without a system log.
//
// A record reads like sudo's:
//
//   alice(1000) : RUN=3f09c2d4a7e18b65 ; LOGINUID=1000 ; TTY=pts/3 ; PWD=/home/alice ;
//     COMMAND=files rm ; PROGRAM=/usr/bin/sudo ; STATUS=0 ; ARGV=sudo rm -- /tmp/x
//
// (on one line). RUN is the same in every record of one process
// (run_id.h). IGNORED, after COMMAND, names the positional words a command
// that takes none was given ("files rm --force false --path /x" ignores
// "false"), in the form of ARGV. Every value is escaped (see EscapeValue), so no caller can
// end a record early, start a forged one or send a terminal escape, and no
// value can contain the field separator " ; ".
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace audit {

// A whole datagram, header included, is at most this many bytes, so that
// rsyslog, syslog-ng and journald all keep it whole with their default
// settings. Longer records are cut inside their values, each cut one ending
// in CUT_MARKER: the argument vector or a refusal's reason, which come last,
// take what the other fields leave, and STATUS comes before the argument
// vector, so it always arrives.
inline constexpr std::size_t RECORD_MAX_BYTES = 4096;
inline constexpr std::string_view CUT_MARKER = "...[cut]";

// syslog priorities: facility authpriv (10) times 8, plus the level.
inline constexpr int PRIORITY_NOTICE = 10 * 8 + 5;
inline constexpr int PRIORITY_WARNING = 10 * 8 + 4;

// Escapes one value: a backslash becomes "\\"; every byte of a control
// character (C0, DEL, C1, the Unicode line and paragraph separators and the
// bidirectional overrides) and every byte that is not part of valid UTF-8
// becomes "\xHH"; ";" becomes "\x3b" so that the field separator cannot
// occur inside a value. Everything else, printable UTF-8 included, is kept.
std::string EscapeValue(std::string_view value);

// The argument vector as one value: escaped words separated by one space; a
// word that is empty or holds a space or a double quote is wrapped in double
// quotes, with each double quote inside written \".
std::string FormatArgv(const std::vector<std::string>& argv);

// Cuts an escaped value to at most `max` bytes, CUT_MARKER included, at a
// boundary between whole escapes and whole UTF-8 characters. A value that
// fits is returned unchanged.
std::string CutEscaped(std::string_view escaped, std::size_t max);

// The user name for `uid` in the text of a passwd file (name:pw:uid:...), or
// nullopt when no entry has that id. Read directly, without the name service
// switch, which a static binary cannot load.
std::optional<std::string> NameForUid(std::string_view passwd, uid_t uid);

// The content of /proc/self/loginuid as shown: the number, "unset" for
// 4294967295 (no login session), "unknown" when it is not a number.
std::string LoginUidText(std::string_view content);

// The controlling terminal from the contents of /proc/self/stat (its tty_nr
// field): "pts/N", "ttyN", "ttySN", "console", "unknown" when there is none.
std::string TerminalFromStat(std::string_view stat);

// What was known of the caller and the command when a record is written.
struct Caller {
  uid_t uid = 0;
  std::string runId{};     // NewRunId, made once per process
  std::string name{};      // NameForUid, or the number when there is none
  std::string loginUid{};  // LoginUidText
  std::string terminal{};  // TerminalFromStat
  std::string workDir{};   // the working directory, "unknown" when unreadable
  std::string command{};   // the command path as typed: "files rm"
  // The positional words the command ignored: the field IGNORED, after
  // COMMAND, in the form of FormatArgv; none when empty. Only a command
  // without a work directory of its own ignores words (tov_helper, the one
  // with CHDIR, passes them to its script), so the two never meet.
  std::vector<std::string> ignoredWords{};
};

// A program the tool starts.
struct Launch {
  std::string_view program;             // the file executed
  const std::vector<std::string>& argv;
  std::string_view dir;                 // its working directory; empty: the tool's
};

// How a started program ended.
struct Outcome {
  std::optional<int> exitCode{};
  std::optional<int> termSignal{};
  // Why it did not start, or could not be waited for: the field CAUSE,
  // before ARGV; none when empty.
  std::string_view cause{};
};

// The record's text after the syslog header, at most `max` bytes.
// A started program's working directory, when it is not the tool's, is the
// field CHDIR before ARGV.
std::string StartRecord(const Caller& caller, const Launch& launch, std::size_t max);
std::string EndRecord(const Caller& caller, const Launch& launch, const Outcome& outcome,
                      std::size_t max);
std::string RefusalRecord(const Caller& caller, std::string_view reason, std::size_t max);

// The status text: "0", "2", "SIGKILL" (or "signal 77" for an unnamed one),
// "not started" when neither is known.
std::string StatusText(const Outcome& outcome);

// The syslog header of a record, as the system log reads it from /dev/log:
// "<PRI>Mmm dd hh:mm:ss tov_privileged_cmd[PID]: ".
std::string Header(int priority, std::string_view timestamp, pid_t pid);

}  // namespace audit
