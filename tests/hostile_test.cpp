// A caller trying to misuse a set-user-id root copy of the tool: every
// attempt ends in the documented status and output, starts no child where
// none may start, and writes nothing where the caller could not write.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/caller.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using tovtest::Argv;
using tovtest::FullyMatches;
using tovtest::RunResult;

// A set-user-id root copy of the stub tool.
class Hostile : public tovtest::CallerOfCopyTest {
 protected:
  Hostile() : CallerOfCopyTest(STUB_TOOL, "tov-hostile", 04755) {}
};

TEST_F(Hostile, EmptyArgumentVectorPrintsHelp) {
  RunResult r = RunAsNobody({}, {.noArgv0 = true});
  EXPECT_EQ(r.status, 0);
  EXPECT_THAT(r.out, HasSubstr("Usage:\n  tov_priviliged_cmd [command]\n"));
  EXPECT_EQ(r.err, "");
}

TEST_F(Hostile, ClosedStandardDescriptorsGetTheNullDevice) {
  // Set-user-id, and started by root directly (where the C library does not
  // step in): either way the child gets working descriptors, instead of a
  // start that fails on a closed one or output into a file the tool opened.
  for (const std::vector<int>& closed : {std::vector<int>{2}, {1}, {0, 1, 2}}) {
    for (bool setUid : {true, false}) {
      ForgetCalls();
      tovtest::RunOptions options{.closed = closed};
      RunResult r = setUid ? RunAsNobody({"vsish"}, options)
                           : tovtest::RunTool(STUB_TOOL, {"vsish"},
                                              {.env = {"TOV_TEST_RECORD_DIR=" + records_}, .closed = closed});
      EXPECT_EQ(r.status, 0) << "set-user-id: " << setUid << ", closed: " << ::testing::PrintToString(closed);
      EXPECT_EQ(Calls().size(), 1u);
    }
  }
}

TEST_F(Hostile, ManyAndLongArgumentsPassThroughWhole) {
  Argv args{"impitool", "--"};
  for (int i = 0; i < 20000; ++i) args.push_back(std::to_string(i));
  args.push_back(std::string(120000, 'x'));
  RunResult r = RunAsNobody(args);
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<Argv> calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  Argv expected{"sudo", "/usr/bin/ipmitool"};
  expected.insert(expected.end(), args.begin() + 2, args.end());
  EXPECT_TRUE(calls[0] == expected);
}

TEST_F(Hostile, ManyWordsAtTheRootFailAsAnUnknownCommand) {
  Argv args(20000, "zz");
  RunResult r = RunAsNobody(args);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: unknown command \"zz\" for \"tov_priviliged_cmd\"\n"
                   "Run 'tov_priviliged_cmd --help' for usage.\n");
  EXPECT_TRUE(Calls().empty());
}

TEST_F(Hostile, InvalidUtf8AndControlBytesAreQuotedNeverObeyed) {
  RunResult r = RunAsNobody({"\xff\x01get\nmac"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: unknown command \"\\xff\\x01get\\nmac\" for \"tov_priviliged_cmd\"\n"
                   "Run 'tov_priviliged_cmd --help' for usage.\n");

  r = RunAsNobody({"getmac", "--n\x1b[2J"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, FullyMatches("Error: unknown flag: --n\x1b\\[2J\n[^]*"));

  // A flag value is an operand: its bytes reach the program unchanged.
  r = RunAsNobody({"getmac", "--nic", "\xff\x01x"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(Calls(), ElementsAre(Argv{"sudo", "cat", "/sys/class/net/\xff\x01x/address"}));
}

TEST_F(Hostile, DecoyOnTheCallersPathIsNeverRun) {
  std::string decoy = dir_ + "/decoy";
  std::filesystem::create_directory(decoy);
  tovtest::WriteFile(decoy + "/sudo", "#!/bin/sh\ntouch " + dir_ + "/decoy-ran\nexit 42\n");
  chmod(decoy.c_str(), 0755);
  chmod((decoy + "/sudo").c_str(), 0755);
  RunResult r = RunAsNobody({"vsish"}, {.env = {"PATH=" + decoy}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/decoy-ran"));
  EXPECT_EQ(Calls().size(), 1u);
}

TEST_F(Hostile, RootOnlyDebugFileIsLeftAlone) {
  std::string secret = dir_ + "/root-only";
  tovtest::WriteFile(secret, "root's\n");
  chmod(secret.c_str(), 0600);
  std::string missing = dir_ + "/root-dir/new";
  std::filesystem::create_directory(dir_ + "/root-dir");
  chmod((dir_ + "/root-dir").c_str(), 0755);
  for (const std::string& target : {secret, missing}) {
    RunResult r = RunAsNobody({"__complete", "files", "stat", "--bogus="},
                      {.env = {"BASH_COMP_DEBUG_FILE=" + target}});
    EXPECT_EQ(r.status, 0);
    EXPECT_THAT(r.err, HasSubstr("[Debug] [Error] Subcommand 'stat' does not support flag 'bogus'\n"));
  }
  EXPECT_EQ(tovtest::ReadFile(secret), "root's\n");
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(Hostile, OptionLikeOperandsStartNothing) {
  for (const Argv& args : {Argv{"files", "rm", "--path", "-rf"}, Argv{"fstrim", "-M", "--all"},
                           Argv{"disk_checks", "smartctl", "--device", "--scan"}}) {
    RunResult r = RunAsNobody(args);
    EXPECT_EQ(r.status, 2) << args[0];
  }
  EXPECT_TRUE(Calls().empty());
}

}  // namespace
