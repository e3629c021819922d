// The audit trail as a real rsyslogd keeps it: audit_harness starts one in a
// mount namespace of its own, reading its own /dev/log and writing facility
// authpriv to a file, and a set-user-id copy of the tool runs as nobody.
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
using ::testing::StartsWith;
using tovtest::Argv;

class Rsyslog : public tovtest::CallerOfCopyTest {
 protected:
  Rsyslog() : CallerOfCopyTest(STUB_TOOL, "tov-rsyslog", 04755) {}

  // The bodies of the records rsyslogd wrote, after "tov_privileged_cmd[PID]: ".
  std::vector<std::string> RunAndRead(const Argv& args) {
    const std::string file = records_ + "/authpriv.log";
    Argv harnessArgs = {"rsyslog", file, std::to_string(tovtest::nobodyUid), tool_};
    harnessArgs.insert(harnessArgs.end(), args.begin(), args.end());
    tovtest::RunResult r = RunRecorded(AUDIT_HARNESS, harnessArgs,
                                       {.env = {std::string("AUDIT_HARNESS_RSYSLOGD=") + RSYSLOGD},
                                        .cwd = dir_});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> bodies;
    std::istringstream lines(tovtest::ReadFile(file));
    static const std::regex line(R"(\S+ \S+ tov_privileged_cmd\[[0-9]+\]: (.*))");
    for (std::string text; std::getline(lines, text);) {
      std::smatch m;
      if (std::regex_match(text, m, line)) {
        bodies.push_back(m[1]);
      } else {
        ADD_FAILURE() << "not a record of the tool: " << text;
      }
    }
    return bodies;
  }
};

// 12 KiB of arguments led by one that tries to end the record and forge
// another: rsyslogd keeps both records whole, each on one line, with the
// caller's name, and the end record with its status.
TEST_F(Rsyslog, KeepsBothRecordsWholeAndUnforged) {
  if (access(RSYSLOGD, X_OK) != 0) GTEST_SKIP() << RSYSLOGD << " is not installed";
  Argv args = {"impitool", "--",
               "x\nDec 15 00:00:00 host tov_privileged_cmd[1]: root(0) : COMMAND=vsish ; STATUS=0\x1b[2J\x01"};
  for (int i = 0; i < 12; ++i) args.push_back(std::string(1000, 'A'));
  std::vector<std::string> records = RunAndRead(args);
  ASSERT_THAT(records, SizeIs(2));
  const std::string program = std::filesystem::path(STUB_TOOL).parent_path().string() + "/bin/sudo";
  const std::string argv =
      "ARGV=sudo /usr/bin/ipmitool \"x\\x0aDec 15 00:00:00 host tov_privileged_cmd[1]: root(0) : "
      "COMMAND=vsish \\x3b STATUS=0\\x1b[2J\\x01\" AAAA";
  const std::string fields = " ; COMMAND=impitool ; PROGRAM=" + program + " ; ";
  EXPECT_THAT(records[0], HasSubstr(fields + argv));
  EXPECT_THAT(records[1], HasSubstr(fields + "STATUS=0 ; " + argv));
  for (const std::string& record : records) {
    EXPECT_THAT(record, StartsWith("nobody(65534) : LOGINUID="));
    EXPECT_THAT(record, EndsWith("AAA...[cut]"));
  }
}

}  // namespace
