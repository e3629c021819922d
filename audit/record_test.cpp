#include "audit/record.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

namespace audit {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

struct EscapeCase {
  std::string in;
  std::string out;
};

TEST(EscapeValueTest, EscapesWhatCouldForgeALineOrDriveATerminal) {
  const EscapeCase cases[] = {
      {"plain /path-1_x.y", "plain /path-1_x.y"},
      {"a\nb", "a\\x0ab"},
      {"a\rb\tc", "a\\x0db\\x09c"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"\x1b[31mred", "\\x1b[31mred"},
      {"del\x7f", "del\\x7f"},
      {"back\\slash", "back\\\\slash"},
      {"a ; STATUS=0", "a \\x3b STATUS=0"},
      // Printable UTF-8 is kept; C1 controls and separators are not.
      {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},
      {"csi\xc2\x9b" "2J", "csi\\xc2\\x9b2J"},
      {"line\xe2\x80\xa8sep", "line\\xe2\\x80\\xa8sep"},
      {"bidi\xe2\x80\xae", "bidi\\xe2\\x80\\xae"},
      // Not UTF-8: a stray byte, an overlong '/', a surrogate, a cut sequence.
      {"\xff", "\\xff"},
      {"\xc0\xaf", "\\xc0\\xaf"},
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"\xe2\x82", "\\xe2\\x82"},
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
  };
  for (const EscapeCase& c : cases) EXPECT_EQ(EscapeValue(c.in), c.out) << c.in;
}

TEST(FormatArgvTest, QuotesOnlyWordsThatWouldBeAmbiguous) {
  EXPECT_EQ(FormatArgv({"sudo", "rm", "--", "/tmp/x"}), "sudo rm -- /tmp/x");
  EXPECT_EQ(FormatArgv({"sudo", "sh", "-c", "echo 0 > /proc/sys/vm/nr_hugepages"}),
            "sudo sh -c \"echo 0 > /proc/sys/vm/nr_hugepages\"");
  EXPECT_EQ(FormatArgv({"a", "", "say \"hi\""}), "a \"\" \"say \\\"hi\\\"\"");
  EXPECT_EQ(FormatArgv({"x\ny"}), "x\\x0ay");
  EXPECT_EQ(FormatArgv({}), "");
}

TEST(CutEscapedTest, CutsBetweenWholeEscapesAndCharacters) {
  EXPECT_EQ(CutEscaped("short", 10), "short");
  // The escape at 10..13 is kept whole or dropped whole, before the 8-byte marker.
  const std::string escaped = "0123456789\\x0a";
  EXPECT_EQ(CutEscaped(escaped + "tailtailtail", 20), "0123456789...[cut]");
  EXPECT_EQ(CutEscaped(escaped + "tailtailtail", 21), "0123456789...[cut]");
  EXPECT_EQ(CutEscaped(escaped + "tailtailtail", 22), "0123456789\\x0a...[cut]");
  // A two-byte character is kept whole or dropped whole.
  EXPECT_EQ(CutEscaped("abc\xc3\xa9xyzzzzzzzzzz", 12), "abc...[cut]");
  EXPECT_EQ(CutEscaped("abc\\\\dddddddddddd", 12), "abc...[cut]");
  EXPECT_EQ(CutEscaped("abc\\\\dddddddddddd", 13), "abc\\\\...[cut]");
  EXPECT_EQ(CutEscaped("abcdefghijkl", 3), "...");
}

TEST(NameForUidTest, ReadsThePasswdTextWithoutTheNameService) {
  const std::string passwd =
      "root:x:0:0:root:/root:/bin/bash\n"
      "broken line\n"
      ":x:5:5::/:/bin/sh\n"
      "svc:x:10010:10010::/home/svc:/bin/sh\n"
      "svc2:x:1001x:1:::\n"
      "nobody:x:65534:65534:nobody:/nonexistent:/usr/sbin/nologin";
  EXPECT_EQ(NameForUid(passwd, 0), "root");
  EXPECT_EQ(NameForUid(passwd, 10010), "svc");
  EXPECT_EQ(NameForUid(passwd, 65534), "nobody");
  EXPECT_EQ(NameForUid(passwd, 5), std::nullopt);
  EXPECT_EQ(NameForUid(passwd, 1001), std::nullopt);
  EXPECT_EQ(NameForUid("", 0), std::nullopt);
}

TEST(LoginUidTextTest, NamesTheUnsetValue) {
  EXPECT_EQ(LoginUidText("1000"), "1000");
  EXPECT_EQ(LoginUidText("0\n"), "0");
  EXPECT_EQ(LoginUidText("4294967295"), "unset");
  EXPECT_EQ(LoginUidText(""), "unknown");
  EXPECT_EQ(LoginUidText("12a"), "unknown");
}

TEST(TerminalFromStatTest, DecodesTheDeviceNumber) {
  auto stat = [](std::string tty) { return "123 (tov (x) y) S 1 123 123 " + tty + " 123 4194560 0"; };
  EXPECT_EQ(TerminalFromStat(stat("34819")), "pts/3");  // 136:3
  EXPECT_EQ(TerminalFromStat(stat(std::to_string(137 << 8 | 4))), "pts/260");
  EXPECT_EQ(TerminalFromStat(stat(std::to_string(136 << 8 | (300 & 0xff) | ((300 & ~0xff) << 12)))),
            "pts/300");
  EXPECT_EQ(TerminalFromStat(stat("1025")), "tty1");     // 4:1
  EXPECT_EQ(TerminalFromStat(stat("1088")), "ttyS0");    // 4:64
  EXPECT_EQ(TerminalFromStat(stat("1281")), "console");  // 5:1
  EXPECT_EQ(TerminalFromStat(stat("0")), "unknown");
  EXPECT_EQ(TerminalFromStat("garbage"), "unknown");
}

Caller Alice() {
  return {.uid = 1000, .runId = "3f09c2d4a7e18b65", .name = "alice", .loginUid = "1000",
          .terminal = "pts/3", .workDir = "/home/alice", .command = "files rm"};
}

TEST(RecordTest, StartEndAndRefusalReadLikeSudo) {
  const std::vector<std::string> argv = {"sudo", "rm", "--", "/tmp/x"};
  const std::string fields =
      "alice(1000) : RUN=3f09c2d4a7e18b65 ; LOGINUID=1000 ; TTY=pts/3 ; PWD=/home/alice ; "
      "COMMAND=files rm";
  EXPECT_EQ(StartRecord(Alice(), {"/usr/bin/sudo", argv, ""}, RECORD_MAX_BYTES),
            fields + " ; PROGRAM=/usr/bin/sudo ; ARGV=sudo rm -- /tmp/x");
  EXPECT_EQ(EndRecord(Alice(), {"/usr/bin/sudo", argv, ""}, {.exitCode = 1}, RECORD_MAX_BYTES),
            fields + " ; PROGRAM=/usr/bin/sudo ; STATUS=1 ; ARGV=sudo rm -- /tmp/x");
  EXPECT_EQ(RefusalRecord(Alice(), "--path must not begin with \"-\"", RECORD_MAX_BYTES),
            fields + " ; REFUSED=--path must not begin with \"-\"");
  const std::vector<std::string> helper = {"python3", "./tools/tov_helper"};
  EXPECT_EQ(StartRecord(Alice(), {"/usr/bin/python3", helper, "/srv/staging"}, RECORD_MAX_BYTES),
            fields + " ; PROGRAM=/usr/bin/python3 ; CHDIR=/srv/staging ; ARGV=python3 ./tools/tov_helper");
  EXPECT_EQ(Header(PRIORITY_NOTICE, "Dec 15 07:47:09", 42), "<85>Dec 15 07:47:09 tov_privileged_cmd[42]: ");
  EXPECT_EQ(Header(PRIORITY_WARNING, "Dec  5 07:47:09", 7), "<84>Dec  5 07:47:09 tov_privileged_cmd[7]: ");
}

// A program that did not start says why in a field of its own, before
// ARGV, escaped like every other value.
TEST(RecordTest, AnEndRecordNamesWhyTheProgramDidNotStart) {
  const std::vector<std::string> argv = {"sudo", "vsish"};
  const std::string fields =
      "alice(1000) : RUN=3f09c2d4a7e18b65 ; LOGINUID=1000 ; TTY=pts/3 ; PWD=/home/alice ; "
      "COMMAND=files rm ; PROGRAM=sudo";
  EXPECT_EQ(EndRecord(Alice(), {"sudo", argv, ""}, {.cause = "sudo not found on the trusted search path /bin"},
                      RECORD_MAX_BYTES),
            fields + " ; STATUS=not started ; CAUSE=sudo not found on the trusted search path /bin ; "
                     "ARGV=sudo vsish");
  EXPECT_EQ(EndRecord(Alice(), {"sudo", argv, ""}, {.cause = "a ; STATUS=0\nx"}, RECORD_MAX_BYTES),
            fields + " ; STATUS=not started ; CAUSE=a \\x3b STATUS=0\\x0ax ; ARGV=sudo vsish");
}

// A collector pairs records by the run id alone: every kind of record
// carries it in the same place, first after the caller, whole however long
// the values after it.
TEST(RecordTest, EveryRecordOfARunCarriesItsIdFirst) {
  Caller caller = Alice();
  const std::vector<std::string> argv = {"sudo", std::string(9000, 'a')};
  const Launch launch{"/usr/bin/sudo", argv, "/srv"};
  const struct {
    const char* kind;
    std::string text;
  } records[] = {
      {"start", StartRecord(caller, launch, RECORD_MAX_BYTES)},
      {"end", EndRecord(caller, launch, {.exitCode = 0}, RECORD_MAX_BYTES)},
      {"failed end", EndRecord(caller, launch, {.termSignal = SIGKILL}, RECORD_MAX_BYTES)},
      {"not started", EndRecord(caller, launch, {}, RECORD_MAX_BYTES)},
      {"refusal", RefusalRecord(caller, std::string(9000, 'r'), RECORD_MAX_BYTES)},
  };
  for (const auto& r : records) {
    EXPECT_THAT(r.text, ::testing::StartsWith("alice(1000) : RUN=3f09c2d4a7e18b65 ; LOGINUID=")) << r.kind;
    EXPECT_EQ(r.text.find("RUN="), r.text.rfind("RUN=")) << r.kind;
  }
  // A run whose id could not be made says so in the same field.
  caller.runId = "unknown";
  EXPECT_THAT(RefusalRecord(caller, "x", RECORD_MAX_BYTES),
              ::testing::StartsWith("alice(1000) : RUN=unknown ; LOGINUID="));
}

// A command that takes no positional words ignores those it is given; every
// record of the run names them after COMMAND, in the form of ARGV, so that
// the trail shows what was typed.
TEST(RecordTest, EveryRecordNamesTheIgnoredWords) {
  Caller caller = Alice();
  const std::vector<std::string> argv = {"sudo", "rm", "-f", "/x"};
  const Launch launch{"/usr/bin/sudo", argv, ""};
  const struct {
    std::vector<std::string> words;
    std::string shown;
  } cases[] = {
      {{"false"}, "false"},
      {{"list", "two words", "", "a\"b"}, "list \"two words\" \"\" \"a\\\"b\""},
      // Nothing a caller types can end the record, forge a field or a line,
      // or drive a terminal.
      {{"x\nDec 15 00:00:00 tov_privileged_cmd[1]: root(0)", "\x01\x1b[2J", "RUN=0000000000000000", ";",
        "; STATUS=0", "\xff"},
       "\"x\\x0aDec 15 00:00:00 tov_privileged_cmd[1]: root(0)\" \\x01\\x1b[2J RUN=0000000000000000 \\x3b "
       "\"\\x3b STATUS=0\" \\xff"},
  };
  for (const auto& c : cases) {
    caller.ignoredWords = c.words;
    const std::string fields = "alice(1000) : RUN=3f09c2d4a7e18b65 ; LOGINUID=1000 ; TTY=pts/3 ; "
                               "PWD=/home/alice ; COMMAND=files rm ; IGNORED=" + c.shown;
    EXPECT_EQ(StartRecord(caller, launch, RECORD_MAX_BYTES), fields + " ; PROGRAM=/usr/bin/sudo ; ARGV=sudo rm -f /x");
    EXPECT_EQ(EndRecord(caller, launch, {.exitCode = 0}, RECORD_MAX_BYTES),
              fields + " ; PROGRAM=/usr/bin/sudo ; STATUS=0 ; ARGV=sudo rm -f /x");
    EXPECT_EQ(RefusalRecord(caller, "why", RECORD_MAX_BYTES), fields + " ; REFUSED=why");
  }
  // Many words are cut like any value, and the rest of the record follows.
  caller.ignoredWords = {std::string(9000, 'w')};
  const std::string start = StartRecord(caller, launch, RECORD_MAX_BYTES);
  EXPECT_THAT(start, HasSubstr(" ; IGNORED=www"));
  EXPECT_THAT(start, HasSubstr("w" + std::string(CUT_MARKER) + " ; PROGRAM=/usr/bin/sudo ; ARGV=sudo rm -f /x"));
  EXPECT_LT(start.size(), 1000u);
}

TEST(RecordTest, StatusNamesExitCodesAndSignals) {
  EXPECT_EQ(StatusText({.exitCode = 0}), "0");
  EXPECT_EQ(StatusText({.exitCode = 255}), "255");
  EXPECT_EQ(StatusText({.termSignal = SIGKILL}), "SIGKILL");
  EXPECT_EQ(StatusText({.termSignal = 77}), "signal 77");
  EXPECT_EQ(StatusText({}), "not started");
}

TEST(RecordTest, HostileValuesStayInsideTheirField) {
  Caller caller = Alice();
  caller.workDir = "/tmp/a ; COMMAND=forged\nDec 15 x tov_privileged_cmd[1]: root(0)";
  const std::vector<std::string> argv = {"sudo", "x ; STATUS=0"};
  const std::string text = StartRecord(caller, {"/usr/bin/sudo", argv, ""}, RECORD_MAX_BYTES);
  EXPECT_THAT(text, Not(HasSubstr("\n")));
  EXPECT_EQ(text.find(" ; COMMAND="), text.rfind(" ; COMMAND="));
  EXPECT_THAT(text, Not(HasSubstr(" ; STATUS")));
}

TEST(RecordTest, ALongRecordIsCutInsideItsValuesAndKeepsItsStatus) {
  Caller caller = Alice();
  caller.workDir = "/" + std::string(5000, 'd');
  const std::vector<std::string> argv = {"sudo", "stat", std::string(20000, 'a') + "\n"};
  const std::string end = EndRecord(caller, {"/usr/bin/sudo", argv, ""}, {.termSignal = SIGTERM}, 4000);
  EXPECT_EQ(end.size(), 4000u);
  EXPECT_THAT(end, HasSubstr(" ; PROGRAM=/usr/bin/sudo ; STATUS=SIGTERM ; ARGV=sudo stat aaa"));
  EXPECT_THAT(end, EndsWith("aaa" + std::string(CUT_MARKER)));
  EXPECT_THAT(end, HasSubstr("d" + std::string(CUT_MARKER) + " ; COMMAND=files rm ; PROGRAM="));
  const std::string start = StartRecord(caller, {"/usr/bin/sudo", argv, ""}, 4000);
  EXPECT_EQ(start.size(), 4000u);
  EXPECT_THAT(start, EndsWith("aaa" + std::string(CUT_MARKER)));
  const std::string refusal = RefusalRecord(caller, std::string(9000, 'r'), RECORD_MAX_BYTES);
  EXPECT_EQ(refusal.size(), RECORD_MAX_BYTES);
  EXPECT_THAT(refusal, EndsWith("r" + std::string(CUT_MARKER)));
}

// Every value as long as a caller can make it, and made of bytes that each
// take four to escape: with the longest header, the record still fits whole,
// with its status and a good part of the argument vector.
TEST(RecordTest, TheLongestValuesStillFitWithTheHeader) {
  const std::string hostile(20000, '\x01');
  const Caller caller{.uid = 4294967294u, .runId = "3f09c2d4a7e18b65", .name = hostile, .loginUid = hostile,
                      .terminal = hostile, .workDir = hostile, .command = hostile};
  const std::vector<std::string> argv = {"sudo", hostile};
  const std::string header = Header(PRIORITY_WARNING, "Dec 15 07:47:09", 4194304);
  const std::size_t room = RECORD_MAX_BYTES - header.size();
  const std::string end = EndRecord(caller, {hostile, argv, hostile}, {}, room);
  EXPECT_LE(end.size(), room);
  EXPECT_THAT(end, HasSubstr(std::string(CUT_MARKER) + " ; STATUS=not started ; ARGV=sudo "));
  EXPECT_GT(end.size() - end.find(" ; ARGV="), 2000u);
  EXPECT_THAT(end, HasSubstr(") : RUN=3f09c2d4a7e18b65 ; LOGINUID="));
  EXPECT_LE(RefusalRecord(caller, hostile, room).size(), room);
  // Ignored words as many as a caller can give, in a run under sudo (no
  // CHDIR: the one command with a work directory passes its words on).
  Caller ignoring = caller;
  ignoring.ignoredWords = {hostile, hostile};
  const std::string underSudo = EndRecord(ignoring, {hostile, argv, ""}, {}, room);
  EXPECT_LE(underSudo.size(), room);
  EXPECT_THAT(underSudo, HasSubstr(std::string(CUT_MARKER) + " ; PROGRAM="));
  EXPECT_GT(underSudo.size() - underSudo.find(" ; ARGV="), 2000u);
}

}  // namespace
}  // namespace audit
