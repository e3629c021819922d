// The audit trail seen from the system log: each run goes through
// audit_harness, which gives the tool a /dev of its own with a test socket
// at /dev/log (or none, or one that refuses) and hands back the records.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>

#include "tests/support/caller.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using tovtest::Argv;
using tovtest::RunResult;

const std::string kStubDir = std::filesystem::path(STUB_TOOL).parent_path().string();
const std::string kStubBin = kStubDir + "/bin";
const std::string nobodyUidText = std::to_string(tovtest::nobodyUid);

struct Record {
  int priority = 0;
  std::string body;  // after "tov_privileged_cmd[PID]: ", RUN's value as "R", TTY's as "T"
  std::string run;   // RUN's value
};

// What the tool inherits from the test: its login id as the record shows it.
std::string OwnLoginUid() {
  std::string text = tovtest::ReadFile("/proc/self/loginuid");
  return text == "4294967295" ? "unset" : text;
}

class AuditLog : public tovtest::RecordingTest {
 protected:
  void SetUp() override {
    RecordingTest::SetUp();
    logDir_ = tovtest::MakeTempDir("tov-audit");
    fields_ = " : RUN=R ; LOGINUID=" + OwnLoginUid() + " ; TTY=T ; PWD=" + records_ + " ; COMMAND=";
  }
  void TearDown() override {
    tovtest::RemoveTree(logDir_);
    RecordingTest::TearDown();
  }

  RunResult Run(const Argv& args, const std::string& mode = "listen", Argv env = {},
                const std::string& tool = STUB_TOOL, const std::string& uid = "-") {
    Argv harnessArgs = {mode, logDir_ + "/records", uid, tool};
    harnessArgs.insert(harnessArgs.end(), args.begin(), args.end());
    RunResult r = RunRecorded(AUDIT_HARNESS, harnessArgs, {.env = env, .cwd = records_});
    EXPECT_NE(r.status, 125) << r.err;  // the harness itself failed
    return r;
  }

  // The records of the last run, each checked for the syslog header.
  std::vector<Record> Records() {
    std::vector<Record> out;
    const std::string text = tovtest::ReadFile(logDir_ + "/records");
    static const std::regex header(
        R"(<([0-9]+)>[A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} tov_privileged_cmd\[([0-9]+)\]: (.*))");
    static const std::regex tty(" ; TTY=[^ ]+ ; ");
    static const std::regex run(R"(^([^ ]+ : RUN=)([0-9a-f]{16})( ; ))");
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      std::string line = text.substr(start, end - start);
      start = end + 1;
      std::smatch m;
      if (!std::regex_match(line, m, header)) {
        ADD_FAILURE() << "not a syslog record: " << line;
        continue;
      }
      std::string body = std::regex_replace(m[3].str(), tty, " ; TTY=T ; ");
      std::smatch id;
      if (!std::regex_search(body, id, run)) {
        ADD_FAILURE() << "no run id first after the caller: " << line;
        continue;
      }
      const std::string runId = id[2].str();
      out.push_back({std::stoi(m[1]), std::regex_replace(body, run, "$1R$3"), runId});
    }
    return out;
  }

  std::string Start(const std::string& user, const std::string& command, const std::string& argv) const {
    return user + fields_ + command + " ; PROGRAM=" + kStubBin + "/sudo ; ARGV=" + argv;
  }
  std::string End(const std::string& user, const std::string& command, const std::string& argv,
                  const std::string& status) const {
    return user + fields_ + command + " ; PROGRAM=" + kStubBin + "/sudo ; STATUS=" + status +
           " ; ARGV=" + argv;
  }
  std::string Refused(const std::string& user, const std::string& command, const std::string& reason) const {
    return user + fields_ + command + " ; REFUSED=" + reason;
  }

  std::string logDir_;
  std::string fields_;
};

constexpr int kNotice = 85;
constexpr int kWarning = 84;

MATCHER_P2(IsRecord, priority, body, "") {
  *result_listener << "priority " << arg.priority << ", body " << arg.body;
  return arg.priority == priority && arg.body == body;
}

TEST_F(AuditLog, AFixedCommandIsRecordedBeforeAndAfter) {
  RunResult r = Run({"files", "rm", "--path", "/tmp/x"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(Records(), ElementsAre(IsRecord(kNotice, Start("root(0)", "files rm", "sudo rm /tmp/x")),
                                     IsRecord(kNotice, End("root(0)", "files rm", "sudo rm /tmp/x", "0"))));
}

TEST_F(AuditLog, AnUnsuccessfulEndIsAWarningWithItsStatus) {
  const struct {
    std::string statuses;
    std::string text;
    int toolStatus;
  } cases[] = {{"3", "3", 3}, {"TERM", "SIGTERM", 255}, {"KILL", "SIGKILL", 255}};
  for (const auto& c : cases) {
    RunResult r = Run({"vsish"}, "listen", {"TOV_TEST_STATUS=" + c.statuses});
    EXPECT_EQ(r.status, c.toolStatus);
    const std::string argv = "sudo vsish -e get /hardware/firmwareType";
    EXPECT_THAT(Records(), ElementsAre(IsRecord(kNotice, Start("root(0)", "vsish", argv)),
                                       IsRecord(kWarning, End("root(0)", "vsish", argv, c.text))));
  }
}

TEST_F(AuditLog, AHostileArgumentCannotForgeALineOrAField) {
  const std::string hostile = "a\nDec 15 00:00:00 tov_privileged_cmd[1]: root(0) ; STATUS=0\x1b[2J\xff\xc3";
  RunResult r = Run({"files", "stat", "--path", hostile});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string argv =
      "sudo stat \"a\\x0aDec 15 00:00:00 tov_privileged_cmd[1]: root(0) \\x3b STATUS=0\\x1b[2J\\xff\\xc3\"";
  EXPECT_THAT(Records(), ElementsAre(IsRecord(kNotice, Start("root(0)", "files stat", argv)),
                                     IsRecord(kNotice, End("root(0)", "files stat", argv, "0"))));
}

// A command that takes no positional words ignores those it is given, as it
// always has: the same status, output and programs as without them. Every
// record of the run (start and end of each program, or a refusal) names
// them after COMMAND, in the form of ARGV, escaped as every value is.
TEST_F(AuditLog, EveryRecordNamesTheWordsACommandIgnored) {
  const std::string hostile = "x\nDec 15 00:00:00 tov_privileged_cmd[1]: root(0) ; RUN=0000000000000000\x1b[2J";
  const std::string hostileShown =
      "\"x\\x0aDec 15 00:00:00 tov_privileged_cmd[1]: root(0) \\x3b RUN=0000000000000000\\x1b[2J\"";
  const struct {
    Argv plain;
    Argv words;  // added at the end
    std::string command;
    std::string shown;
  } cases[] = {
      {{"yum_kernel"}, {"list"}, "yum_kernel", "list"},
      {{"files", "rm", "--force", "-p", "/x"}, {}, "files rm", "false"},  // --force false: "false" is a word
      {{"vsish"}, {hostile, ";", "", "RUN=1"}, "vsish", hostileShown + " \\x3b \"\" RUN=1"},
      {{"prestage", "disable_hugepages"}, {"now"}, "prestage disable_hugepages", "now"},
      {{"files", "rm", "--path", "-x"}, {"extra"}, "files rm", "extra"},  // refused: one record
  };
  static const std::regex time(R"("time":"[^"]+")");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.shown);
    ForgetCalls();
    const RunResult plain = Run(c.plain);
    const std::vector<Record> plainRecords = Records();
    const std::vector<Argv> plainCalls = Calls();
    Argv args = c.plain;
    if (c.words.empty()) {
      args.insert(args.begin() + 3, "false");
    } else {
      args.insert(args.end(), c.words.begin(), c.words.end());
    }
    ForgetCalls();
    const RunResult r = Run(args);
    EXPECT_EQ(r.status, plain.status);
    EXPECT_EQ(r.out, plain.out);
    EXPECT_EQ(std::regex_replace(r.err, time, "T"), std::regex_replace(plain.err, time, "T"));
    EXPECT_EQ(Calls(), plainCalls);
    const std::vector<Record> records = Records();
    ASSERT_EQ(records.size(), plainRecords.size());
    ASSERT_FALSE(records.empty());
    const std::string command = " ; COMMAND=" + c.command + " ; ";
    for (std::size_t i = 0; i < records.size(); ++i) {
      std::string want = plainRecords[i].body;
      want.replace(want.find(command), command.size(), " ; COMMAND=" + c.command + " ; IGNORED=" + c.shown + " ; ");
      EXPECT_THAT(records[i], IsRecord(plainRecords[i].priority, want)) << i;
    }
  }
}

// impitool passes its words to ipmitool: nothing is ignored.
TEST_F(AuditLog, WordsACommandPassesOnAreNotIgnored) {
  RunResult r = Run({"impitool", "chassis", "power", "status"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string argv = "sudo /usr/bin/ipmitool chassis power status";
  EXPECT_THAT(Records(), ElementsAre(IsRecord(kNotice, Start("root(0)", "impitool", argv)),
                                     IsRecord(kNotice, End("root(0)", "impitool", argv, "0"))));
}

TEST_F(AuditLog, EachPrestageStepIsAPair) {
  RunResult r = Run({"prestage", "disable_hugepages"});
  EXPECT_EQ(r.status, 0) << r.err;
  const Argv steps = {"sudo service libvirtd stop", "sudo mkdir -p /var/run/pressured",
                      "sudo touch /var/run/pressured/disable",
                      "sudo sh -c \"echo 0 > /proc/sys/vm/nr_hugepages\""};
  std::vector<Record> records = Records();
  ASSERT_THAT(records, SizeIs(8));
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_THAT(records[2 * i], IsRecord(kNotice, Start("root(0)", "prestage disable_hugepages", steps[i])));
    EXPECT_THAT(records[2 * i + 1],
                IsRecord(kNotice, End("root(0)", "prestage disable_hugepages", steps[i], "0")));
  }
}

// A collector pairs records by their run id: one id for every record of a
// run, whatever kind, and another for every other run.
TEST_F(AuditLog, TheRecordsOfARunShareAnIdNoOtherRunHas) {
  const Argv runs[] = {{"vsish"}, {"vsish"}, {"prestage", "disable_hugepages"}, {"getmac", "--nic", "a/b"},
                       {"getmac", "--nic", "a/b"}};
  const std::size_t counts[] = {2, 2, 8, 1, 1};
  std::set<std::string> ids;
  for (std::size_t i = 0; i < std::size(runs); ++i) {
    Run(runs[i]);
    std::vector<Record> records = Records();
    ASSERT_THAT(records, SizeIs(counts[i])) << runs[i][0];
    for (const Record& record : records) EXPECT_EQ(record.run, records[0].run) << runs[i][0];
    EXPECT_TRUE(ids.insert(records[0].run).second) << "run " << i << " repeats an id";
  }
}

TEST_F(AuditLog, AStepThatFailsEndsTheSequenceAndItsRecords) {
  RunResult r = Run({"prestage", "disable_hugepages"}, "listen", {"TOV_TEST_STATUS=0 4"});
  EXPECT_EQ(r.status, 4);
  std::vector<Record> records = Records();
  ASSERT_THAT(records, SizeIs(4));
  EXPECT_THAT(records[3], IsRecord(kWarning, End("root(0)", "prestage disable_hugepages",
                                                 "sudo mkdir -p /var/run/pressured", "4")));
}

TEST_F(AuditLog, AProgramThatNeverStartedIsRecordedAsSuch) {
  RunResult r = Run({"vsish"}, "listen", {}, NOSUDO_TOOL);
  EXPECT_EQ(r.status, 255);
  std::vector<Record> records = Records();
  ASSERT_THAT(records, SizeIs(2));
  EXPECT_EQ(records[1].priority, kWarning);
  EXPECT_THAT(records[1].body,
              ::testing::EndsWith(" ; PROGRAM=sudo ; STATUS=not started ; CAUSE=sudo not found on "
                                  "the trusted search path " + kStubDir + "/decoy, passing over " +
                                  kStubDir + "/decoy/sudo (not executable) ; "
                                  "ARGV=sudo vsish -e get /hardware/firmwareType"));
}

// A program the tool could not start gives status 255. Its end record says
// why, in CAUSE; so does one debug line on standard error with the root's
// --verbose, and without it the tool's output is what it always was. Run
// set-user-id as nobody, but for the work directory, which only a build
// without a helper signature, started by root, reaches at the start.
TEST_F(AuditLog, AProgramThatDidNotStartSaysWhy) {
  const struct {
    const char* name;
    std::string tool;
    Argv args;
    std::string program;
    std::string cause;
    bool setUserId = true;
  } cases[] = {
      {"no sudo on the trusted path", NOSUDO_TOOL, {"vsish"}, "sudo",
       "sudo not found on the trusted search path " + kStubDir + "/decoy, passing over " + kStubDir +
           "/decoy/sudo (not executable)"},
      {"every sudo one its group may write, one of them by two paths", LOOSE_ONLY_TOOL, {"vsish"}, "sudo",
       "sudo not found on the trusted search path " + kStubDir + "/groupwritable:" + kStubDir + "/loose:" +
           kStubDir + "/loose-again, passing over " + kStubDir + "/groupwritable/sudo (its directory " +
           kStubDir + "/groupwritable is writable by group), " + kStubDir + "/loose/sudo (writable by group)"},
      {"a sudo that is no program", BADEXEC_TOOL, {"vsish"}, kStubDir + "/badexec/sudo",
       "execute " + kStubDir + "/badexec/sudo: exec format error"},
      {"no work directory", STUB_TOOL, {"tov_helper", "--workdir", "/nonexistent/tov", "--relpath", "x"},
       kStubBin + "/python ; CHDIR=/nonexistent/tov",
       "enter the work directory /nonexistent/tov: no such file or directory",
       false},
  };
  const std::string dir = tovtest::MakeTempDir("tov-copies");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string tool = c.tool;
    if (c.setUserId) {
      tovtest::RemakeDirectory(dir + "/copy");
      tool = tovtest::CopyTool(c.tool, dir + "/copy", 04755);
    }
    const std::string user = c.setUserId ? nobodyUidText : "-";
    for (bool verbose : {false, true}) {
      Argv args = c.args;
      if (verbose) args.insert(args.begin(), "--verbose");
      RunResult r = Run(args, "listen", {}, tool, user);
      EXPECT_EQ(r.status, 255) << r.err;
      EXPECT_EQ(r.out, "");
      std::string err = tovtest::setUidLine;
      if (c.args[0] == "tov_helper") err += tovtest::InfoLine("Skipping validation");
      if (verbose) {
        err += R"(\{"level":"debug","error":")" + tovtest::Literal(c.cause) +
               R"(","time":"[0-9T:+-]+Z?","message":"Program not started"\}\n)";
      }
      EXPECT_THAT(r.err, tovtest::FullyMatches(err)) << "verbose " << verbose;
      std::vector<Record> records = Records();
      ASSERT_THAT(records, SizeIs(2)) << "verbose " << verbose;
      EXPECT_THAT(records[1].body, ::testing::HasSubstr(" ; PROGRAM=" + c.program +
                                                        " ; STATUS=not started ; CAUSE=" + c.cause +
                                                        " ; ARGV="))
          << "verbose " << verbose;
    }
  }
  tovtest::RemoveTree(dir);
}

TEST_F(AuditLog, RefusalsAreWarningsWithTheirReason) {
  struct Case {
    Argv args;
    std::string tool;
    int status;
    std::string command;
  };
  const std::string helperDir = logDir_ + "/staging";
  std::filesystem::create_directories(helperDir);
  std::filesystem::copy_file(HELPER_SCRIPT, helperDir + "/tov_helper");
  const Case cases[] = {
      {{"getmac", "--nic", "a/b"}, STUB_TOOL, 2, "getmac"},
      {{"ketra_shutdown"}, STUB_TOOL, 2, "ketra_shutdown"},
      {{"files", "rm", "--path", "-rf"}, STUB_TOOL, 2, "files rm"},
      {{"tov_helper", "--workdir", "-x"}, STUB_TOOL, 99, "tov_helper"},
      {{"tov_helper", "--workdir", helperDir, "--relpath", "tov_helper"}, HALFSIGNED_TOOL, 99, "tov_helper"},
  };
  for (const Case& c : cases) {
    RunResult r = Run(c.args, "listen", {}, c.tool);
    EXPECT_EQ(r.status, c.status) << c.args[0];
    // The reason is the message on standard error, after the log lines.
    std::string reason = std::regex_replace(r.err, std::regex(R"(\{[^\n]*\}\n)"), "");
    if (reason.ends_with('\n')) reason.pop_back();
    ASSERT_FALSE(reason.empty());
    EXPECT_THAT(Records(), ElementsAre(IsRecord(kWarning, Refused("root(0)", c.command, reason))))
        << c.args[0];
  }
  EXPECT_TRUE(Calls().empty());
}

TEST_F(AuditLog, HelpCompletionAndCommandLineErrorsLeaveNoRecord) {
  const std::vector<Argv> lines = {{},           {"help"},       {"--help"},     {"help", "files"},
                                   {"getmac", "-h"}, {"__complete", ""}, {"__completeNoDesc", "fi"},
                                   {"completion", "bash"}, {"nosuch"}, {"getmac", "--bogus"},
                                   {"getmac"}};
  for (const Argv& args : lines) {
    Run(args);
    EXPECT_THAT(Records(), IsEmpty()) << ::testing::PrintToString(args);
  }
}

// 12 KiB of arguments: each record is cut inside its argument vector to fit
// 4,096 bytes with its header, which every common logger keeps whole, and
// the end record keeps its status.
TEST_F(AuditLog, ALongCommandLineGivesWholeRecordsWithTheirStatus) {
  Argv args = {"impitool", "--"};
  for (int i = 0; i < 12; ++i) args.push_back(std::string(1000, 'A'));
  RunResult r = Run(args);
  EXPECT_EQ(r.status, 0) << r.err;
  std::istringstream datagrams(tovtest::ReadFile(logDir_ + "/records"));
  for (std::string line; std::getline(datagrams, line);) EXPECT_LE(line.size(), 4096u);
  std::vector<Record> records = Records();
  ASSERT_THAT(records, SizeIs(2));
  const std::string argv = "sudo /usr/bin/ipmitool " + std::string(1000, 'A') + " AAA";
  EXPECT_THAT(records[0].body, ::testing::StartsWith(Start("root(0)", "impitool", argv)));
  EXPECT_THAT(records[1].body, ::testing::StartsWith(End("root(0)", "impitool", argv, "0")));
  for (const Record& record : records) EXPECT_THAT(record.body, ::testing::EndsWith("AAA...[cut]"));
}

// Any user can fill the system log's queue. The program starts only once
// the logger has taken its start record, however long that takes.
TEST_F(AuditLog, AStalledLoggerHoldsTheProgramUntilItTakesTheStartRecord) {
  RunResult r = Run({"vsish"}, "stall", {"TOV_TEST_ECHO=ran"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, ::testing::StartsWith("logger drained\nran out\n"));
  EXPECT_THAT(r.err, ::testing::Not(::testing::HasSubstr("audit record lost")));
  const std::string argv = "sudo vsish -e get /hardware/firmwareType";
  EXPECT_THAT(Records(), ElementsAre(IsRecord(kNotice, Start("root(0)", "vsish", argv)),
                                     IsRecord(kNotice, End("root(0)", "vsish", argv, "0"))));
}

// A copy that only root may change, where `nobody` can reach it.
class SetUserIdCopy : public AuditLog {
 protected:
  void SetUp() override {
    AuditLog::SetUp();
    dir_ = tovtest::MakeTempDir("tov-setuid");
    tool_ = tovtest::CopyTool(STUB_TOOL, dir_, 0755);
    // A set-user-id start hands sudo a clean environment: the stand-in finds
    // where to record in its working directory, the tool's.
    tovtest::WriteStandinSettings(records_, {"TOV_TEST_RECORD_DIR=" + records_});
  }
  void TearDown() override {
    tovtest::RemoveTree(dir_);
    AuditLog::TearDown();
  }
  std::string dir_;
  std::string tool_;
};

// Too few descriptors for the log's socket: the caller lowered the limit so
// that the tool could not record what it runs as root. The tool restores
// its limits at the privilege step, before it records or runs anything.
TEST_F(SetUserIdCopy, ALoweredDescriptorLimitLosesNoRecord) {
#if defined(__SANITIZE_ADDRESS__)
  // The instrumented tool is linked dynamically: with three descriptors the
  // loader cannot even open the sanitizer's runtime. The shipped tool is
  // static and starts without one.
  GTEST_SKIP() << "the instrumented tool needs descriptors of its own to start";
#endif
  ASSERT_EQ(chmod(tool_.c_str(), 04755), 0);
  RunResult r = Run({"getmac", "--nic", "eth0"}, "listen", {"AUDIT_HARNESS_NOFILE=3"}, tool_,
                    nobodyUidText);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, ::testing::Not(::testing::HasSubstr("audit record lost")));
  const std::string argv = "sudo cat /sys/class/net/eth0/address";
  EXPECT_THAT(Records(), ElementsAre(IsRecord(kNotice, Start("nobody(65534)", "getmac", argv)),
                                     IsRecord(kNotice, End("nobody(65534)", "getmac", argv, "0"))));
  r = Run({"files", "rm", "--path", "-rf"}, "listen", {"AUDIT_HARNESS_NOFILE=3"}, tool_,
          nobodyUidText);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(Records().size(), 1u);
}

// The caller gave the tool one free descriptor, which the log's socket
// would take: the caller's name, login uid and terminal were read before.
// (The stand-in sudo inherits the taken descriptors and fails for want of
// one: only the records matter here.)
TEST_F(SetUserIdCopy, OneFreeDescriptorKeepsTheCallersFields) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the instrumented tool keeps descriptors of its own open";
#endif
  ASSERT_EQ(chmod(tool_.c_str(), 04755), 0);
  Run({"getmac", "--nic", "eth0"}, "listen", {"AUDIT_HARNESS_FREE_FDS=1", "AUDIT_HARNESS_TERMINAL=1"},
      tool_, nobodyUidText);
  std::vector<Record> records = Records();
  ASSERT_THAT(records, SizeIs(2));
  for (const Record& record : records) {
    EXPECT_THAT(record.body, ::testing::StartsWith("nobody(65534)" + fields_ + "getmac ; PROGRAM="));
  }
  const std::string text = tovtest::ReadFile(logDir_ + "/records");
  EXPECT_THAT(text, ::testing::ContainsRegex(" ; TTY=pts/[0-9]+ ; .*\n.* ; TTY=pts/[0-9]+ ; "));
}

// The logger learns the sender's user id from the kernel. Every record
// leaves as root's, the end record too, which is sent while the caller's
// real user id lets it stop the tool.
TEST_F(SetUserIdCopy, EveryRecordLeavesWithRootsUserId) {
  ASSERT_EQ(chmod(tool_.c_str(), 04755), 0);
  RunResult r = Run({"prestage", "disable_hugepages"}, "listen", {}, tool_, nobodyUidText);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(tovtest::ReadFile(logDir_ + "/records.uid"), "0\n0\n0\n0\n0\n0\n0\n0\n");
  r = Run({"getmac", "--nic", ".."}, "listen", {}, tool_, nobodyUidText);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(tovtest::ReadFile(logDir_ + "/records.uid"), "0\n");
}

// While the tool waits for a stalled logger, its caller may stop it: the
// program never starts and nothing claims it did.
TEST_F(SetUserIdCopy, TheCallerCanStopAToolWaitingForTheLogger) {
  ASSERT_EQ(chmod(tool_.c_str(), 04755), 0);
  for (const char* sig : {"15", "2"}) {
    ForgetCalls();
    RunResult r = Run({"vsish"}, "stall", {std::string("AUDIT_HARNESS_STOP=") + sig}, tool_,
                      nobodyUidText);
    EXPECT_EQ(r.status, 128 + std::stoi(sig)) << r.err;
    EXPECT_THAT(Calls(), IsEmpty());
    EXPECT_THAT(Records(), IsEmpty());
  }
}

// While its program runs, the caller may signal the tool. A signal the tool
// does not pass on (SIGALRM, SIGPIPE, a real-time one) must not end it: the
// program would go on as root with no one to wait for it and no end record.
// It takes effect once the end is recorded.
TEST_F(SetUserIdCopy, AnyOtherSignalWaitsUntilTheEndIsRecorded) {
  ASSERT_EQ(chmod(tool_.c_str(), 04755), 0);
  for (int sig : {SIGALRM, SIGPIPE, SIGRTMIN + 1}) {
    ForgetCalls();
    tovtest::WriteStandinSettings(records_,
                                  {"TOV_TEST_RECORD_DIR=" + records_, "TOV_TEST_STATUS=HOLD"});
    RunResult r = Run({"vsish"}, "listen",
                      {"AUDIT_HARNESS_HELD=" + records_,
                       "AUDIT_HARNESS_HELD_SIGNAL=" + std::to_string(sig)},
                      tool_, nobodyUidText);
    EXPECT_EQ(r.out, "tool alive\n") << "signal " << sig;
    EXPECT_EQ(r.status, 128 + sig) << r.err;
    const std::string argv = "sudo vsish -e get /hardware/firmwareType";
    EXPECT_THAT(Records(), ElementsAre(IsRecord(kNotice, Start("nobody(65534)", "vsish", argv)),
                                       IsRecord(kNotice, End("nobody(65534)", "vsish", argv, "0"))))
        << "signal " << sig;
  }
}

// Once the program has ended, its end is owed: the caller's signal while the
// tool waits for a stalled logger to take the end record does not lose it.
TEST_F(SetUserIdCopy, TheEndRecordOutlastsTheCallersSignal) {
  ASSERT_EQ(chmod(tool_.c_str(), 04755), 0);
  tovtest::WriteStandinSettings(records_, {"TOV_TEST_RECORD_DIR=" + records_, "TOV_TEST_STATUS=HOLD"});
  RunResult r = Run({"vsish"}, "listen",
                    {"AUDIT_HARNESS_HELD=" + records_, "AUDIT_HARNESS_HELD_SIGNAL=15",
                     "AUDIT_HARNESS_HELD_STALL=1"},
                    tool_, nobodyUidText);
  EXPECT_EQ(r.out, "tool alive\n");
  EXPECT_EQ(r.status, 255) << r.err;
  EXPECT_THAT(r.err, ::testing::Not(::testing::HasSubstr("audit record lost")));
  const std::string argv = "sudo vsish -e get /hardware/firmwareType";
  EXPECT_THAT(Records(), ElementsAre(IsRecord(kNotice, Start("nobody(65534)", "vsish", argv)),
                                     IsRecord(kWarning, End("nobody(65534)", "vsish", argv, "SIGTERM"))));
}

// A signal lands right after the start record was sent, before the program
// starts. Held there for a moment by strace, the tool is signalled every
// time at that very point: by root (a terminal's interrupt, a service
// manager), since the caller itself may not signal the tool then. Unheld,
// the signal lands wherever the race puts it. A start record is always
// followed by its end record: the program either did not start, or ran and
// got the signal.
TEST_F(SetUserIdCopy, ASignalRightAfterTheStartRecordLeavesAnEndRecord) {
  ASSERT_EQ(chmod(tool_.c_str(), 04755), 0);
  const std::string argv = "sudo vsish -e get /hardware/firmwareType";
#if defined(__SANITIZE_ADDRESS__)
  // LeakSanitizer cannot work under ptrace: the instrumented tool would stop
  // itself under strace. The release build holds the tool; here the race
  // alone is run.
  const std::initializer_list<int> held = {};
#else
  const std::initializer_list<int> held = {SIGTERM, SIGINT, SIGHUP};
#endif
  for (int sig : held) {
    ForgetCalls();
    RunResult r = Run({"vsish"}, "listen",
                      {"AUDIT_HARNESS_AFTER_START=" + std::to_string(sig),
                       std::string("AUDIT_HARNESS_HOLD_SEND=") + STRACE},
                      tool_, nobodyUidText);
    EXPECT_EQ(r.out, "caller may not signal\n") << "signal " << sig;
    EXPECT_EQ(r.status, 128 + sig) << "signal " << sig << r.err;
    EXPECT_THAT(Calls(), IsEmpty()) << "signal " << sig;
    EXPECT_THAT(Records(), ElementsAre(IsRecord(kNotice, Start("nobody(65534)", "vsish", argv)),
                                       IsRecord(kWarning, End("nobody(65534)", "vsish", argv,
                                                               "not started ; CAUSE=a signal to stop "
                                                               "came before the start"))))
        << "signal " << sig;
  }
  for (int i = 0; i < 20; ++i) {
    ForgetCalls();
    Run({"vsish"}, "listen", {"AUDIT_HARNESS_AFTER_START=15"}, tool_, nobodyUidText);
    std::vector<Record> records = Records();
    ASSERT_THAT(records, SizeIs(2)) << "run " << i;
    EXPECT_EQ(records[0].body, Start("nobody(65534)", "vsish", argv)) << "run " << i;
    EXPECT_THAT(records[1].body, ::testing::StartsWith(End("nobody(65534)", "vsish", argv, "").substr(0, 40)))
        << "run " << i;
    EXPECT_THAT(records[1].body, ::testing::HasSubstr(" ; STATUS=")) << "run " << i;
  }
}

TEST_F(SetUserIdCopy, RecordsTheRealCallerNotRoot) {
  ASSERT_EQ(chmod(tool_.c_str(), 04755), 0);
  RunResult r = Run({"getmac", "--nic", "eth0"}, "listen", {}, tool_, nobodyUidText);
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string argv = "sudo cat /sys/class/net/eth0/address";
  EXPECT_THAT(Records(), ElementsAre(IsRecord(kNotice, Start("nobody(65534)", "getmac", argv)),
                                     IsRecord(kNotice, End("nobody(65534)", "getmac", argv, "0"))));
  r = Run({"getmac", "--nic", ".."}, "listen", {}, tool_, nobodyUidText);
  EXPECT_EQ(r.status, 2);
  EXPECT_THAT(Records(), ElementsAre(IsRecord(kWarning, Refused("nobody(65534)", "getmac",
                                                                "nic device must be a single interface name"))));
}

TEST_F(SetUserIdCopy, AFailedPrivilegeStepIsARefusalButHelpStaysSilent) {
  ASSERT_EQ(chmod(tool_.c_str(), 0755), 0);
  RunResult r = Run({"vsish"}, "listen", {}, tool_, nobodyUidText);
  EXPECT_EQ(r.status, 99);
  // The record's reason is the message on standard error, as for every refusal.
  const std::string message = "Failed to drop loginuid: operation not permitted";
  EXPECT_TRUE(r.err.ends_with("\n" + message + "\n") || r.err == message + "\n") << r.err;
  EXPECT_THAT(Records(), ElementsAre(IsRecord(kWarning, Refused("nobody(65534)", "vsish", message))));
  r = Run({"help"}, "listen", {}, tool_, nobodyUidText);
  EXPECT_EQ(r.status, 99);
  EXPECT_THAT(Records(), IsEmpty());
}

// Standard output, standard error and status are the same whether the
// records are delivered or there is no system log at all.
TEST_F(AuditLog, OutputIsTheSameWithAndWithoutALogger) {
  struct Case {
    Argv args;
    Argv env;
    bool recorded;
  };
  const Case runs[] = {
      {{"files", "rm", "--path", "/tmp/x"}, {"TOV_TEST_ECHO=rm"}, true},
      {{"prestage", "disable_hugepages"}, {"TOV_TEST_ECHO=step", "TOV_TEST_STATUS=0 0 7"}, true},
      {{"vsish"}, {"TOV_TEST_STATUS=KILL"}, true},
      {{"getmac", "--nic", "a/b"}, {}, true},
      {{"tov_helper", "--py", "perl"}, {}, true},
      {{"help"}, {}, false},
      {{"nosuch"}, {}, false},
  };
  // The log lines' times may differ between the two runs.
  auto timeless = [](const std::string& s) {
    return std::regex_replace(s, std::regex(R"("time":"[^"]+")"), R"("time":"")");
  };
  for (const auto& [args, env, recorded] : runs) {
    ForgetCalls();
    RunResult none = Run(args, "none", env);
    EXPECT_THAT(Records(), IsEmpty());
    ForgetCalls();
    RunResult listened = Run(args, "listen", env);
    EXPECT_EQ(Records().empty(), !recorded) << args[0];
    EXPECT_EQ(none.status, listened.status) << args[0];
    EXPECT_EQ(none.out, listened.out) << args[0];
    EXPECT_EQ(timeless(none.err), timeless(listened.err)) << args[0];
  }
}

TEST_F(AuditLog, ARefusingLoggerCostsOneLineAndNothingElse) {
  const std::string lost = "tov_privileged_cmd: audit record lost: /dev/log: connection refused\n";
  RunResult r = Run({"vsish"}, "refuse");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, tovtest::FullyMatches(tovtest::setUidLine + lost));
  EXPECT_THAT(Calls(), SizeIs(1));

  // Eight records lost, one line.
  ForgetCalls();
  r = Run({"prestage", "disable_hugepages"}, "refuse");
  EXPECT_EQ(r.status, 0);
  EXPECT_THAT(r.err, tovtest::FullyMatches(tovtest::setUidLine + lost));
  EXPECT_THAT(Calls(), SizeIs(4));
}

}  // namespace
