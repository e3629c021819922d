// What a user sees: help, usage and the command-line layer's errors, from the
// built tool.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "tests/support/caller.h"
#include "tov_privileged_cmd/cmd/testing/command_table.h"

namespace {

using tovtest::FullyMatches;
using tovtest::RunResult;
using tovtest::RunTool;
using tovtest::setUidLine;

// The help texts, as the tree's own tests pin them.
std::string HelpOf(const std::vector<std::string>& path) {
  const std::string* help = command_table::HelpOf(path);
  EXPECT_NE(help, nullptr) << ::testing::PrintToString(path);
  return help == nullptr ? "" : *help;
}

using command_table::UsageOf;

RunResult RunStub(const std::vector<std::string>& args) { return RunTool(STUB_TOOL, args); }

TEST(Usage, RootHelpWithoutPrivilegeStep) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {}, {"-v"}, {"--"}, {"--", "getmac"}, {""}, {"-"}, {"--help"}, {"-h", "getmac"}}) {
    RunResult r = RunStub(args);
    EXPECT_EQ(r.status, 0) << ::testing::PrintToString(args);
    EXPECT_EQ(r.out, HelpOf({})) << ::testing::PrintToString(args);
    EXPECT_EQ(r.err, "") << ::testing::PrintToString(args);
  }
}

TEST(Usage, GetmacHelp) {
  RunResult r = RunStub({"getmac", "--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, HelpOf({"getmac"}));
  EXPECT_EQ(r.err, "");
}

TEST(Usage, MissingRequiredFlagAfterThePrivilegeStep) {
  RunResult r = RunStub({"getmac"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, FullyMatches(setUidLine + R"(Error: required flag\(s\) "nic" not set\n)" +
                                  "[^]*"));
  EXPECT_TRUE(r.err.ends_with(std::string("not set\n") + UsageOf(HelpOf({"getmac"})) + "\n")) << r.err;
}

TEST(Usage, CommandLineErrors) {
  for (const command_table::CommandLineError& c : command_table::CommandLineErrors()) {
    RunResult r = RunStub(c.commandLine);
    EXPECT_EQ(r.status, 1) << ::testing::PrintToString(c.commandLine);
    EXPECT_EQ(r.out, "") << ::testing::PrintToString(c.commandLine);
    EXPECT_EQ(r.err, c.message) << ::testing::PrintToString(c.commandLine);
  }
}

TEST(Usage, GroupsPrintTheirHelp) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"disk_checks"}, {"files"}, {"files", "foo"}, {"prestage"}}) {
    RunResult r = RunStub(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_THAT(r.out, FullyMatches("[^]*Available Commands:[^]*")) << args[0];
    EXPECT_EQ(r.err, "");
  }
}

TEST(Usage, HelpWithAnUnknownTopic) {
  RunResult r = RunStub({"help", "foo", "bar"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, FullyMatches(setUidLine + "Unknown help topic \\[`foo` `bar`\\]\nUsage:\n[^]*"));
  EXPECT_EQ(r.err.find("-h, --help"), std::string::npos) << "no help-flag line in the root's usage";
}

// Help that reaches nobody. What the tool does now: a closed standard output
// is the null device by the time help is written, so help succeeds; into a
// pipe that nobody reads, the tool ends by SIGPIPE, or, with SIGPIPE
// ignored, exits 0 with nothing on standard error.
TEST(Usage, HelpThatReachesNobody) {
  const struct {
    const char* name;
    tovtest::RunOptions options;
    int status;
  } cases[] = {
      {"closed standard output", {.closed = {STDOUT_FILENO}}, 0},
      {"broken pipe", {.brokenOutput = true}, 128 + SIGPIPE},
      {"broken pipe, SIGPIPE ignored", {.brokenOutput = true, .ignored = {SIGPIPE}}, 0},
  };
  for (const auto& c : cases) {
    for (const tovtest::Argv& args : {tovtest::Argv{"--help"}, tovtest::Argv{"getmac", "--help"}}) {
      RunResult r = RunTool(STUB_TOOL, args, c.options);
      EXPECT_EQ(r.status, c.status) << c.name << ", " << args[0];
      EXPECT_EQ(r.out, "") << c.name << ", " << args[0];
      EXPECT_EQ(r.err, "") << c.name << ", " << args[0];
    }
  }
}

TEST(Usage, TovHelperFlagTableShowsDefaults) {
  RunResult r = RunStub({"tov_helper", "-h"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, HelpOf({"tov_helper"}));
}

}  // namespace
