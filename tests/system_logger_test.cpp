// The audit trail as real system loggers keep it: audit_harness starts one
// (rsyslogd, journald) in a mount namespace of its own, reading its own
// /dev/log, and a set-user-id copy of the tool runs as nobody. A logger that
// is not installed is skipped.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include "tests/support/caller.h"

namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::SizeIs;
using tovtest::Argv;

class RealLogger : public tovtest::CallerOfCopyTest {
 protected:
  RealLogger() : CallerOfCopyTest(STUB_TOOL, "tov-logger", 04755) {}

  // Runs the tool with the harness's logger `kind` and gives what it kept
  // of each record, from the caller's name on, each on its own line.
  std::vector<std::string> RunAndRead(const std::string& kind, const Argv& args) {
    Argv harnessArgs = {kind, File(), std::to_string(tovtest::nobodyUid), tool_};
    harnessArgs.insert(harnessArgs.end(), args.begin(), args.end());
    tovtest::RunResult r = RunRecorded(
        AUDIT_HARNESS, harnessArgs,
        {.env = {std::string("AUDIT_HARNESS_RSYSLOGD=") + RSYSLOGD,
                 std::string("AUDIT_HARNESS_JOURNALD=") + JOURNALD,
                 std::string("AUDIT_HARNESS_JOURNALCTL=") + JOURNALCTL},
         .cwd = dir_});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> bodies;
    std::istringstream lines(tovtest::ReadFile(File()));
    // rsyslogd's file has a time, the host and the tag before each.
    static const std::regex tagged(R"(\S+ \S+ tov_privileged_cmd\[[0-9]+\]: (.*))");
    for (std::string text; std::getline(lines, text);) {
      std::smatch m;
      bodies.push_back(std::regex_match(text, m, tagged) ? m[1].str() : text);
    }
    return bodies;
  }

  // 12 KiB of arguments led by one that tries to end the record and forge
  // another: both records arrive whole, each on one line, with the caller's
  // name, and the end record with its status.
  void ExpectWholeUnforgedRecords(const std::string& kind) {
    Argv args = {"impitool", "--",
                 "x\nDec 15 00:00:00 host tov_privileged_cmd[1]: root(0) : COMMAND=vsish ; STATUS=0\x1b[2J\x01"};
    for (int i = 0; i < 12; ++i) args.push_back(std::string(1000, 'A'));
    std::vector<std::string> records = RunAndRead(kind, args);
    ASSERT_THAT(records, SizeIs(2));
    const std::string program = std::filesystem::path(STUB_TOOL).parent_path().string() + "/bin/sudo";
    const std::string argv =
        "ARGV=sudo /usr/bin/ipmitool \"x\\x0aDec 15 00:00:00 host tov_privileged_cmd[1]: root(0) : "
        "COMMAND=vsish \\x3b STATUS=0\\x1b[2J\\x01\" AAAA";
    const std::string fields = " ; COMMAND=impitool ; PROGRAM=" + program + " ; ";
    EXPECT_THAT(records[0], HasSubstr(fields + argv));
    EXPECT_THAT(records[1], HasSubstr(fields + "STATUS=0 ; " + argv));
    for (const std::string& record : records) {
      EXPECT_THAT(record, ::testing::ContainsRegex("^nobody\\(65534\\) : RUN=[0-9a-f]{16} ; LOGINUID="));
      EXPECT_THAT(record, EndsWith("AAA...[cut]"));
    }
    // Both carry the run's one id, which a reader pairs them by.
    EXPECT_EQ(records[0].substr(0, records[0].find(" ; LOGINUID=")),
              records[1].substr(0, records[1].find(" ; LOGINUID=")));
  }

  std::string File() const { return records_ + "/logger.records"; }
};

TEST_F(RealLogger, RsyslogdKeepsBothRecordsWholeAndUnforged) {
  if (access(RSYSLOGD, X_OK) != 0) GTEST_SKIP() << RSYSLOGD << " is not installed";
  ExpectWholeUnforgedRecords("rsyslog");
}

// journald also stores the sender's user id, which a reader may trust:
// root's for both records.
TEST_F(RealLogger, JournaldKeepsBothRecordsWholeWithRootsUserId) {
  if (access(JOURNALD, X_OK) != 0 || access(JOURNALCTL, X_OK) != 0) {
    GTEST_SKIP() << JOURNALD << " or " << JOURNALCTL << " is not installed";
  }
  ExpectWholeUnforgedRecords("journald");
  EXPECT_EQ(tovtest::ReadFile(File() + ".uid"), "0\n0\n");
}

}  // namespace
