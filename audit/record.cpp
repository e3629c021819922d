/*
 * Builds the text of audit records from values handed in, and parses the passwd and /proc contents
 * that supply some of them. StartRecord, EndRecord and RefusalRecord share the opening made by
 * Prefix, then let Assemble append the last value, cut to the space that remains. Values are
 * escaped before they are cut, so the limits count bytes as written and CutEscaped can rely on
 * finding whole escapes. The parsers return a fallback text or nullopt on malformed input. No
 * state is kept between calls.
 */
#include "audit/record.h"

#include <string.h>

#include <charconv>

#include "base/escape.h"
#include "base/trim.h"
#include "base/utf8.h"

namespace audit {

namespace {

// Caps on the values before the argument vector or reason, which take the
// rest of a record: together with the labels, a status and the header they
// leave more than 2,000 of a record's 4,096 bytes to the argument vector
// (IGNORED and CHDIR, which never come together, count as one).
constexpr std::size_t NAME_MAX_BYTES = 64;
constexpr std::size_t COMMAND_MAX_BYTES = 64;
constexpr std::size_t PATH_MAX_BYTES = 512;
// Name, run id, login uid, terminal and command take at most 5 * 64 = 320 bytes; PWD, PROGRAM and
// one of IGNORED or CHDIR take 3 * 512 = 1536. That is 1856 of 4096, leaving 2240 for everything
// else.
constexpr std::size_t IGNORED_MAX_BYTES = 512;

// The length of the escape or character that starts escaped text at `s`.
std::size_t UnitLength(std::string_view s) {
  // Needs non-empty text that is already escaped. "\x3b" is one unit of 4 bytes, while "\\" and
  // the "\"" of FormatArgv are 2; an escaped backslash followed by a plain x is therefore read as
  // 2 bytes, then 1.
  if (s[0] == '\\') return s.size() > 1 && s[1] == 'x' ? 4 : 2;
  char32_t cp;
  std::size_t len = base::DecodeUtf8(s, &cp);
  // A length of 0 would keep the loop in CutEscaped from advancing.
  return len == 0 ? 1 : len;
}

std::string Cut(std::string_view value, std::size_t max) { return CutEscaped(EscapeValue(value), max); }

std::string Prefix(const Caller& caller) {
  std::string out = Cut(caller.name, NAME_MAX_BYTES);
  out += '(';
  out += std::to_string(caller.uid);
  out += ") : RUN=";
  out += Cut(caller.runId, NAME_MAX_BYTES);
  out += " ; LOGINUID=";
  out += Cut(caller.loginUid, NAME_MAX_BYTES);
  out += " ; TTY=";
  out += Cut(caller.terminal, NAME_MAX_BYTES);
  out += " ; PWD=";
  out += Cut(caller.workDir, PATH_MAX_BYTES);
  out += " ; COMMAND=";
  out += Cut(caller.command, COMMAND_MAX_BYTES);
  if (!caller.ignoredWords.empty()) {
    out += " ; IGNORED=";
    out += CutEscaped(FormatArgv(caller.ignoredWords), IGNORED_MAX_BYTES);
  }
  return out;
}

// prefix, then `label` with the value cut to what is left of `max`.
std::string Assemble(std::string prefix, std::string_view label, std::string_view escaped,
                     std::size_t max) {
  prefix += label;
  const std::size_t used = prefix.size();
  // The sizes are unsigned, so max - used would wrap to a huge number once the prefix is longer
  // than max; the value then gets no bytes.
  prefix += CutEscaped(escaped, max > used ? max - used : 0);
  return prefix;
}

// Used for both start and end records, so that the two describe a launch in the same words.
std::string StartText(const Caller& caller, const Launch& launch) {
  std::string text = Prefix(caller);
  text += " ; PROGRAM=";
  text += Cut(launch.program, PATH_MAX_BYTES);
  if (!launch.dir.empty()) {
    text += " ; CHDIR=";
    text += Cut(launch.dir, PATH_MAX_BYTES);
  }
  return text;
}

}  // namespace

std::string EscapeValue(std::string_view value) { return base::EscapeHostile(value, ";"); }

std::string FormatArgv(const std::vector<std::string>& argv) {
  std::string out;
  bool first = true;
  for (const std::string& word : argv) {
    if (!first) out += ' ';
    first = false;
    std::string escaped = EscapeValue(word);
    // Decided on the raw word: a b becomes "a b" and an empty word becomes "", which keeps it
    // visible between the separating spaces.
    if (!word.empty() && word.find_first_of(" \"") == std::string::npos) {
      out += escaped;
      continue;
    }
    out += '"';
    for (char c : escaped) {
      // EscapeValue has already doubled the backslashes of the word, so the one added here cannot
      // be mistaken for them.
      if (c == '"') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out;
}

std::string CutEscaped(std::string_view escaped, std::size_t max) {
  if (escaped.size() <= max) return std::string(escaped);
  // Too small even for the 8-byte marker, so only its beginning is returned.
  if (max < CUT_MARKER.size()) return std::string(CUT_MARKER.substr(0, max));
  const std::size_t room = max - CUT_MARKER.size();
  std::size_t end = 0;
  while (end < escaped.size()) {
    std::size_t len = UnitLength(escaped.substr(end));
    // With max 64, room is 56: a run of 100 plain letters keeps 56 and ends at exactly 64 bytes. A
    // 4-byte escape starting at offset 54 would reach 58, so it is dropped whole and the result is
    // 62 bytes.
    if (end + len > room) break;
    end += len;
  }
  std::string out(escaped.substr(0, end));
  out += CUT_MARKER;
  return out;
}

std::optional<std::string> NameForUid(std::string_view passwd, uid_t uid) {
  while (!passwd.empty()) {
    std::size_t newline = passwd.find('\n');
    std::string_view line = passwd.substr(0, newline);
    passwd = newline == std::string_view::npos ? std::string_view() : passwd.substr(newline + 1);
    // name:password:uid:...
    std::size_t first = line.find(':');
    // A line without a colon, or with an empty name, is skipped and the search goes on.
    if (first == 0 || first == std::string_view::npos) continue;
    std::size_t second = line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    std::size_t third = line.find(':', second + 1);
    std::string_view idText = line.substr(second + 1, third == std::string_view::npos
                                                          ? std::string_view::npos
                                                          : third - second - 1);
    uid_t id = 0;
    auto [ptr, ec] = std::from_chars(idText.data(), idText.data() + idText.size(), id);
    // The whole field must be a number in range: "10x", "-1" or an empty field never matches. The
    // first entry with the id wins.
    if (ec != std::errc() || ptr != idText.data() + idText.size() || idText.empty()) continue;
    if (id == uid) return std::string(line.substr(0, first));
  }
  return std::nullopt;
}

std::string LoginUidText(std::string_view content) {
  // The number must fill the whole text below, so a trailing newline would turn "1000\n" into
  // "unknown".
  content = base::TrimRight(content, "\n ");
  std::uint32_t id = 0;
  auto [ptr, ec] = std::from_chars(content.data(), content.data() + content.size(), id);
  if (content.empty() || ec != std::errc() || ptr != content.data() + content.size()) return "unknown";
  if (id == 4294967295u) return "unset";
  return std::to_string(id);
}

std::string TerminalFromStat(std::string_view stat) {
  // pid (comm) state ppid pgrp session tty_nr ...: comm may hold spaces and
  // parentheses, so fields are counted after the last ')'.
  std::size_t close = stat.rfind(')');
  if (close == std::string_view::npos) return "unknown";
  std::string_view rest = stat.substr(close + 1);
  std::string_view field;
  for (int i = 0; i < 5; ++i) {  // state, ppid, pgrp, session, tty_nr
    std::size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) return "unknown";
    rest.remove_prefix(start);
    std::size_t end = rest.find(' ');
    field = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  }
  long long nr = 0;
  auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), nr);
  // A tty_nr of 0 means the process has no controlling terminal.
  if (ec != std::errc() || ptr != field.data() + field.size() || nr <= 0) return "unknown";
  // The kernel's encoding of a device number for this field.
  const unsigned major = static_cast<unsigned>(nr >> 8) & 0xfff;
  // The minor number is split: its low 8 bits sit at the bottom, the rest above bit 19. For
  // 0x10882c the major is 0x88 = 136 and the minor 0x2c + 0x100 = 300, which gives "pts/300".
  const unsigned minor = static_cast<unsigned>((nr & 0xff) | ((nr >> 12) & 0xfff00));
  if (major >= 136 && major <= 143) return "pts/" + std::to_string((major - 136) * 256 + minor);
  if (major == 4 && minor < 64) return "tty" + std::to_string(minor);
  // Major 4 is shared: minors below 64 are virtual consoles, so minor 65 is "ttyS1".
  if (major == 4) return "ttyS" + std::to_string(minor - 64);
  if (major == 5 && minor == 1) return "console";
  return "device " + std::to_string(major) + ":" + std::to_string(minor);
}

std::string StatusText(const Outcome& outcome) {
  // An exit code takes precedence if both values are set.
  if (outcome.exitCode) return std::to_string(*outcome.exitCode);
  if (outcome.termSignal) {
    // Gives the name without its prefix ("KILL"), or null for a signal it has no name for.
    const char* name = sigabbrev_np(*outcome.termSignal);
    if (name != nullptr) return std::string("SIG") + name;
    return "signal " + std::to_string(*outcome.termSignal);
  }
  return "not started";
}

std::string StartRecord(const Caller& caller, const Launch& launch, std::size_t max) {
  return Assemble(StartText(caller, launch), " ; ARGV=", FormatArgv(launch.argv), max);
}

std::string EndRecord(const Caller& caller, const Launch& launch, const Outcome& outcome,
                      std::size_t max) {
  std::string head = StartText(caller, launch) + " ; STATUS=" + StatusText(outcome);
  if (!outcome.cause.empty()) head += " ; CAUSE=" + EscapeValue(outcome.cause);
  return Assemble(head, " ; ARGV=", FormatArgv(launch.argv), max);
}

std::string RefusalRecord(const Caller& caller, std::string_view reason, std::size_t max) {
  return Assemble(Prefix(caller), " ; REFUSED=", EscapeValue(reason), max);
}

// Send subtracts the length of this text from RECORD_MAX_BYTES before it formats the record, so
// anything added here shortens what follows.
std::string Header(int priority, std::string_view timestamp, pid_t pid) {
  std::string out = "<";
  out += std::to_string(priority);
  out += '>';
  out += timestamp;
  out += " tov_privileged_cmd[";
  out += std::to_string(pid);
  out += "]: ";
  return out;
}

}  // namespace audit
