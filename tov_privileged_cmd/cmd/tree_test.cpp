// The tool's real command tree, run in-process: every command's help text,
// the program, argument vector and working directory each command starts
// for representative flag values, and each command's refusals of its flag
// values. Every run ends the process as the tool does, so each one runs in a
// child process of its own, with a privilege step and a runner that record
// what would happen instead of doing it: the tests need no root. A test that
// starts a program needs the build's stand-in programs in a directory root
// owns, the only kind a command looks a program up in; in a build configured
// by anyone else it skips and says so, and the others run all the same.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/exit_status.h"
#include "base/testing/forked.h"
#include "base/testing/read_to_end.h"
#include "cli/text.h"
#include "jsonlog/jsonlog.h"
#include "tov_privileged_cmd/cmd/root_command.h"
#include "tov_privileged_cmd/cmd/testing/command_table.h"
#include "tov_privileged_cmd/cmd/tov_helper_sign.h"

namespace commands {
namespace {

// What a command asked its runner to start.
struct Start {
  std::string path;
  std::vector<std::string> args;
  std::string dir;
  bool operator==(const Start&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Start& start) {
  return os << start.path << " " << cli::FormatList(start.args) << " in \"" << start.dir << "\"";
}

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;        // without the log lines
  int logLines = 0;       // log lines on standard error
  std::vector<Start> starts;
  // The log level at each privilege step taken: "debug" or "info".
  std::vector<std::string> privilegeSteps;
};

// Records each privilege step on a descriptor the test reads afterwards, one
// line each, with the log level it was taken at; grants it as the tool's
// step does, or refuses it as an unprivileged caller's, each with the tool's
// log line.
class RecordingPrivilege final : public PrivilegeStep {
 public:
  RecordingPrivilege(int fd, bool grant) : fd_(fd), grant_(grant) {}

  bool TakeRoot(std::string* err) override {
    const std::string line = jsonlog::GetLevel() == jsonlog::Level::Debug ? "debug\n" : "info\n";
    if (write(fd_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(121);
    if (!grant_) {
      *err = "operation not permitted";
      jsonlog::ErrorWith(*err, "");
      return false;
    }
    jsonlog::Info("set UID to 0");
    return true;
  }

 private:
  int fd_;
  bool grant_;
};

// Records each start on a descriptor the test reads afterwards, one field
// per NUL-terminated text, one start per "\n"; answers each with the next
// code of `codes` (0 once they run out).
class RecordingRunner final : public Runner {
 public:
  RecordingRunner(int fd, std::vector<int> codes) : fd_(fd), codes_(std::move(codes)) {}

  int Run(tovexec::ChildCommand& child) override {
    std::string record = child.path + '\0' + child.dir + '\0';
    for (const std::string& arg : child.args) record += arg + '\0';
    record += '\n';
    if (write(fd_, record.data(), record.size()) != static_cast<ssize_t>(record.size())) _exit(121);
    if (next_ >= codes_.size()) return 0;
    return codes_[next_++];
  }

 private:
  int fd_;
  std::vector<int> codes_;
  std::size_t next_ = 0;
};

std::string ReadBack(int fd) {
  lseek(fd, 0, SEEK_SET);
  std::string text = base_test::ReadToEnd(fd);
  close(fd);
  return text;
}

std::vector<Start> ParseStarts(const std::string& records) {
  std::vector<Start> starts;
  std::size_t pos = 0;
  while (pos < records.size()) {
    std::vector<std::string> fields;
    while (records[pos] != '\n') {
      std::size_t nul = records.find('\0', pos);
      fields.push_back(records.substr(pos, nul - pos));
      pos = nul + 1;
    }
    ++pos;
    starts.push_back({fields[0], std::vector<std::string>(fields.begin() + 2, fields.end()), fields[1]});
  }
  return starts;
}

// Splits the log lines (JSON objects) off the tool's standard error.
void SplitLog(const std::string& err, Outcome* outcome) {
  std::size_t pos = 0;
  while (pos < err.size()) {
    std::size_t end = err.find('\n', pos);
    end = end == std::string::npos ? err.size() : end + 1;
    const std::string line = err.substr(pos, end - pos);
    if (line.starts_with("{\"level\":")) {
      ++outcome->logLines;
    } else {
      outcome->err += line;
    }
    pos = end;
  }
}

int MemoryFile(const char* name) {
  int fd = memfd_create(name, MFD_CLOEXEC);
  if (fd < 0) std::abort();
  return fd;
}

std::vector<std::string> ParseLines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t pos = 0, end; pos < text.size(); pos = end + 1) {
    end = text.find('\n', pos);
    lines.push_back(text.substr(pos, end - pos));
  }
  return lines;
}

// Runs one command line as the tool's main does, in a child process.
Outcome RunTool(const Settings& settings, const cli::Args& args, std::vector<int> codes, bool grantRoot) {
  const int records = MemoryFile("records"), steps = MemoryFile("steps");
  const base_test::Forked run = base_test::RunForked([&] {
    RecordingPrivilege privilege(steps, grantRoot);
    RecordingRunner runner(records, std::move(codes));
    Execute({.ctx = &tovexec::Background(), .settings = settings, .privilege = &privilege, .runner = &runner},
            args);
    base::Exit(base::ExitStatus::Success);
  });
  Outcome outcome;
  outcome.status = WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1;
  outcome.out = run.out;
  SplitLog(run.err, &outcome);
  outcome.starts = ParseStarts(ReadBack(records));
  outcome.privilegeSteps = ParseLines(ReadBack(steps));
  return outcome;
}

// A trusted search path of the test's own, holding the programs the
// commands look up: made by the build (see CMakeLists.txt), it is root's when
// root configured the build.
class TreeTest : public testing::Test {
 protected:
  void SetUp() override {
    struct stat st;
    ASSERT_EQ(stat(dir_.c_str(), &st), 0) << dir_;
    settings_ = {.trustedPath = dir_,
                 .helperSignHex = PLACEHOLDER_SIGN_HEX,
                 .publicKey = PLACEHOLDER_PUBLIC_KEY,
                 .strictStaging = true};
  }
  Outcome Run(const cli::Args& args, std::vector<int> codes = {}) {
    return RunTool(settings_, args, std::move(codes), true);
  }
  // The run of a caller whose privilege step fails.
  Outcome RunWithoutRoot(const cli::Args& args) { return RunTool(settings_, args, {}, false); }
  // `sudo args...`, found in the test's search path.
  Start Sudo(const std::vector<std::string>& args) const {
    Start start{dir_ + "/sudo", {"sudo"}, ""};
    for (const std::string& arg : args) start.args.push_back(arg);
    return start;
  }

  // Empty when the commands may start the programs of dir_; otherwise why a
  // test that starts one must skip.
  std::string WhyNoStarts() const {
    struct stat st;
    if (stat(dir_.c_str(), &st) == 0 && st.st_uid == 0) return "";
    return "this test starts a program, which a command looks up only in a directory root owns; " + dir_ +
           " is not root's: configure the build as root to run it";
  }

  // The build's directory, or a copy of it (TREE_TEST_PROGRAMS, for a run
  // as another user; see testing/run_as_nobody.sh).
  const std::string dir_ = std::getenv("TREE_TEST_PROGRAMS") != nullptr ? std::getenv("TREE_TEST_PROGRAMS")
                                                                        : TREE_TEST_PROGRAMS;
  Settings settings_;
};

using command_table::UsageOf;

std::string HelpOf(const cli::Args& path) {
  const std::string* help = command_table::HelpOf(path);
  if (help != nullptr) return *help;
  ADD_FAILURE() << "no help text for " << cli::FormatList(path);
  return "";
}

TEST_F(TreeTest, EveryCommandsHelp) {
  for (const command_table::Help& c : command_table::HelpTexts()) {
    cli::Args args = c.path;
    args.push_back("--help");
    const Outcome got = Run(args);
    EXPECT_EQ(got.status, 0) << cli::FormatList(args);
    EXPECT_EQ(got.out, c.text) << cli::FormatList(args);
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(got.logLines, 0);
    EXPECT_TRUE(got.starts.empty());
    EXPECT_TRUE(got.privilegeSteps.empty()) << "help runs nothing";
  }
}

TEST_F(TreeTest, WhatEachCommandStarts) {
  if (const std::string why = WhyNoStarts(); !why.empty()) GTEST_SKIP() << why;
  for (const command_table::SudoRun& row : command_table::SudoRuns()) {
    // The child's own status becomes the tool's.
    const Outcome got = Run(row.commandLine, {3});
    EXPECT_EQ(got.status, 3) << cli::FormatList(row.commandLine);
    EXPECT_EQ(got.starts, std::vector<Start>{Sudo(row.program)}) << cli::FormatList(row.commandLine);
    EXPECT_EQ(got.out + got.err, "") << cli::FormatList(row.commandLine);
    EXPECT_EQ(got.logLines, 1) << "the privilege step's line";
    const std::string level = row.debugLog ? "debug" : "info";
    EXPECT_EQ(got.privilegeSteps, std::vector<std::string>{level}) << cli::FormatList(row.commandLine);
  }
}

// Every command that runs, the command-line layer's own too, passes the
// privilege step first; where it fails, nothing else happens.
TEST_F(TreeTest, AFailedPrivilegeStepEndsTheToolWith99) {
  const cli::Args cases[] = {
      {"vsish"}, {"-v", "files", "rm", "-p", "/x"}, {"disk_checks", "mdadm"}, {"tov_helper"},
      {"help"},  {"completion", "bash"},             {"__complete", ""},      {"-v", "help", "files"},
  };
  for (const cli::Args& args : cases) {
    const Outcome got = RunWithoutRoot(args);
    EXPECT_EQ(got.status, 99) << cli::FormatList(args);
    EXPECT_EQ(got.out, "") << cli::FormatList(args);
    EXPECT_EQ(got.err, "Failed to drop loginuid: operation not permitted\n") << cli::FormatList(args);
    EXPECT_EQ(got.logLines, 1) << "the privilege step's error line";
    EXPECT_TRUE(got.starts.empty()) << cli::FormatList(args);
    const std::string level = args.front() == "-v" ? "debug" : "info";
    EXPECT_EQ(got.privilegeSteps, std::vector<std::string>{level}) << cli::FormatList(args);
  }
}

TEST_F(TreeTest, AChildWithoutAnExitCodeEndsTheToolWith255) {
  if (const std::string why = WhyNoStarts(); !why.empty()) GTEST_SKIP() << why;
  EXPECT_EQ(Run({"disk_checks", "nvme"}, {-1}).status, 255);
}

TEST_F(TreeTest, PrestageRunsItsStepsInOrderAndStopsAtTheFirstFailure) {
  if (const std::string why = WhyNoStarts(); !why.empty()) GTEST_SKIP() << why;
  std::vector<Start> steps;
  for (const command_table::Words& step : command_table::PrestageSteps()) steps.push_back(Sudo(step));
  const cli::Args args = {"prestage", "disable_hugepages"};
  Outcome all = Run(args);
  EXPECT_EQ(all.status, 0);
  EXPECT_EQ(all.starts, steps);

  Outcome second = Run(args, {0, 4});
  EXPECT_EQ(second.status, 4);
  EXPECT_EQ(second.starts, std::vector<Start>(steps.begin(), steps.begin() + 2));

  Outcome unstarted = Run(args, {-1});
  EXPECT_EQ(unstarted.status, 255);
  EXPECT_EQ(unstarted.starts.size(), 1u);
}

TEST_F(TreeTest, HelperRunsTheInterpreterInTheWorkDirectory) {
  if (const std::string why = WhyNoStarts(); !why.empty()) GTEST_SKIP() << why;
  const Outcome got = Run({"tov_helper", "--workdir", "/w", "--py", "python3.9", "--", "--ref_name", "a b"}, {5});
  EXPECT_EQ(got.status, 5);
  EXPECT_EQ(got.out, "Arg value {--ref_name}\nArg value {'a b'}\n");
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(got.logLines, 2) << "set UID to 0, Skipping validation";
  EXPECT_EQ(got.starts, (std::vector<Start>{{dir_ + "/python3.9",
                                             {"python3.9", "./velmora/tools/tov_helper", "--ref_name", "'a b'"},
                                             "/w"}}));
}

TEST_F(TreeTest, HelperVerifiesWhenOnlyOneTextIsAPlaceholder) {
  char workTemplate[] = "/tmp/tree_test.XXXXXX";
  ASSERT_NE(mkdtemp(workTemplate), nullptr);
  const std::string work = workTemplate;
  int fd = open((work + "/tov_helper").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  close(fd);
  settings_.publicKey = "a key of this build";
  settings_.strictStaging = false;
  const Outcome got = Run({"tov_helper", "--workdir", work, "--py", "python3.9", "--relpath", "tov_helper"});
  std::filesystem::remove_all(work);
  EXPECT_EQ(got.status, 99);
  EXPECT_EQ(got.err, "Unable to decode hex to byte data: invalid hexadecimal digit at offset 0");
  EXPECT_TRUE(got.starts.empty());
}

TEST_F(TreeTest, FlagChecksRefuseAndStartNothing) {
  for (const command_table::Refusal& row : command_table::Refusals()) {
    const Outcome got = Run(row.commandLine);
    EXPECT_EQ(got.status, row.status) << cli::FormatList(row.commandLine);
    EXPECT_EQ(got.err, row.message) << cli::FormatList(row.commandLine);
    EXPECT_EQ(got.out, "");
    EXPECT_TRUE(got.starts.empty()) << cli::FormatList(row.commandLine);
  }
}

TEST_F(TreeTest, CommandLineErrorsOfTheTree) {
  for (const command_table::CommandLineError& c : command_table::CommandLineErrors()) {
    const Outcome got = Run(c.commandLine);
    EXPECT_EQ(got.status, 1) << cli::FormatList(c.commandLine);
    EXPECT_EQ(got.err, c.message) << cli::FormatList(c.commandLine);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.logLines, 0);
    EXPECT_TRUE(got.starts.empty());
  }
}

TEST_F(TreeTest, MissingRequiredFlagsAreReportedAfterThePrivilegeStep) {
  const struct {
    cli::Args args;
    std::string flag;
    cli::Args helpPath;
  } cases[] = {
      {{"disk_checks", "mdadm"}, "device", {"disk_checks", "mdadm"}},
      {{"disk_checks", "sg_inq"}, "device", {"disk_checks", "sg_inq"}},
      {{"disk_checks", "smartctl"}, "device", {"disk_checks", "smartctl"}},
      {{"files", "stat", "-f"}, "path", {"files", "stat"}},
      {{"files", "rm"}, "path", {"files", "rm"}},
      {{"fstrim"}, "mountpoint", {"fstrim"}},
      {{"getmac"}, "nic", {"getmac"}},
      {{"ovslacp"}, "device", {"ovslacp"}},
      {{"test"}, "path", {"test"}},
  };
  for (const auto& c : cases) {
    const Outcome got = Run(c.args);
    EXPECT_EQ(got.status, 1) << cli::FormatList(c.args);
    EXPECT_EQ(got.err, "Error: required flag(s) \"" + c.flag + "\" not set\n" + UsageOf(HelpOf(c.helpPath)) + "\n")
        << cli::FormatList(c.args);
    EXPECT_EQ(got.logLines, 1) << "the privilege step's line";
    EXPECT_TRUE(got.starts.empty());
  }
}

}  // namespace
}  // namespace commands
