// The built tool run as its callers run it, against a stand-in sudo that
// records the argument vector it receives.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/caller.h"
#include "tov_privileged_cmd/cmd/testing/command_table.h"

// A failing row is named by its command line.
namespace command_table {
// GoogleTest finds these overloads by argument-dependent lookup, so they have to sit in the
// namespace of the row types and not in the anonymous one below.
static void PrintTo(const SudoRun& row, std::ostream* os) { *os << ::testing::PrintToString(row.commandLine); }
static void PrintTo(const Refusal& row, std::ostream* os) { *os << ::testing::PrintToString(row.commandLine); }
}  // namespace command_table

namespace {

using ::testing::ElementsAre;
using tovtest::Argv;
using tovtest::FullyMatches;
using tovtest::RunResult;
using tovtest::setUidLine;

class StubTool : public tovtest::RecordingTest {
 protected:
  RunResult Run(const Argv& args, std::vector<std::string> env = {}, const std::string& tool = STUB_TOOL) {
    return RunRecorded(tool, args, {.env = env});
  }
};

class Catalogue : public StubTool, public ::testing::WithParamInterface<command_table::SudoRun> {};

TEST_P(Catalogue, RunsExactlyThisVectorUnderSudo) {
  RunResult r = Run(GetParam().commandLine);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, FullyMatches(setUidLine));
  Argv sudoArgv{"sudo"};
  sudoArgv.insert(sudoArgv.end(), GetParam().program.begin(), GetParam().program.end());
  // ElementsAre with a single vector also fixes the number of calls: a second start fails the test
  // even if the first was right.
  EXPECT_THAT(Calls(), ElementsAre(sudoArgv));
}

INSTANTIATE_TEST_SUITE_P(EveryFixedCommand, Catalogue, ::testing::ValuesIn(command_table::SudoRuns()));

class FailedCheck : public StubTool, public ::testing::WithParamInterface<command_table::Refusal> {};

TEST_P(FailedCheck, ExitsWithItsStatusAndStartsNothing) {
  RunResult r = Run(GetParam().commandLine);
  EXPECT_EQ(r.status, GetParam().status);
  EXPECT_EQ(r.out, "");
  // The message is plain text inside a pattern, so Literal keeps its punctuation from being read
  // as regular expression syntax.
  EXPECT_THAT(r.err, FullyMatches(setUidLine + tovtest::Literal(GetParam().message)));
  EXPECT_TRUE(Calls().empty());
}

INSTANTIATE_TEST_SUITE_P(FlagValueChecks, FailedCheck, ::testing::ValuesIn(command_table::Refusals()));

TEST_F(StubTool, ExitStatusIsTheChildsOr255) {
  // A number is the status the child exits with and must come back unchanged. A signal name ends
  // the child by that signal and must give 255, so a 255 alone does not tell the caller which of
  // the two happened.
  const std::pair<std::string, int> cases[] = {
      {"0", 0}, {"1", 1}, {"3", 3}, {"255", 255}, {"TERM", 255}, {"KILL", 255}};
  for (const auto& [childStatus, toolStatus] : cases) {
    RunResult r = Run({"vsish"}, {"TOV_TEST_STATUS=" + childStatus});
    EXPECT_EQ(r.status, toolStatus) << childStatus;
    EXPECT_EQ(r.out, "") << childStatus;
    EXPECT_THAT(r.err, FullyMatches(setUidLine)) << childStatus;
  }
}

TEST_F(StubTool, PrestageRunsFourStepsInOrder) {
  RunResult r = Run({"prestage", "disable_hugepages"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<Argv> steps;
  for (const Argv& step : command_table::PrestageSteps()) {
    steps.push_back({"sudo"});
    steps.back().insert(steps.back().end(), step.begin(), step.end());
  }
  // Comparing the whole list checks the number of steps, their order and every argument at once.
  EXPECT_EQ(Calls(), steps);
}

TEST_F(StubTool, PrestageStopsAtTheFirstFailure) {
  // Each row holds the statuses handed out step by step, the tool's expected status and the number
  // of steps started. With "0 0 7" two steps succeed and the third exits 7, so the tool gives 7
  // after 3 calls; "0 0 0 4" fails only in the last step.
  const std::tuple<std::string, int, std::size_t> cases[] = {
      {"1", 1, 1}, {"0 0 7", 7, 3}, {"0 TERM", 255, 2}, {"0 0 0 4", 4, 4}};
  for (const auto& [statuses, toolStatus, calls] : cases) {
    // Records pile up across runs of one test. Without this the second row would count 1 + 3 = 4
    // calls instead of 3.
    ForgetCalls();
    RunResult r = Run({"prestage", "disable_hugepages"}, {"TOV_TEST_STATUS=" + statuses});
    EXPECT_EQ(r.status, toolStatus) << statuses;
    EXPECT_EQ(Calls().size(), calls) << statuses;
  }
}

TEST_F(StubTool, NoSudoOnTheTrustedPathExits255AndRunsNothing) {
  RunResult r = Run({"vsish"}, {}, NOSUDO_TOOL);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "");
  // Nothing follows the first line: the tool gives no reason for the 255.
  EXPECT_THAT(r.err, FullyMatches(setUidLine));
  EXPECT_TRUE(Calls().empty());
  r = Run({"prestage", "disable_hugepages"}, {}, NOSUDO_TOOL);
  EXPECT_EQ(r.status, 255);
}

TEST_F(StubTool, CallersPathPlaysNoPart) {
  std::string decoy = tovtest::MakeTempDir("tov-decoy");
  tovtest::WriteFile(decoy + "/sudo", "#!/bin/sh\necho decoy >&2\nexit 42\n");
  // Without the execute bit a PATH search would pass over the decoy, and the test would prove
  // nothing.
  chmod((decoy + "/sudo").c_str(), 0755);
  RunResult r = Run({"vsish"}, {"PATH=" + decoy});
  tovtest::RemoveTree(decoy);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Calls().size(), 1u);
}

TEST_F(StubTool, ChildWritesStraightToTheToolsStreamsInItsOwnOrder) {
  // Both streams go into one here, which makes their relative order visible. A tool that collected
  // each stream and copied it later could move "x err" away from its place between the two output
  // lines.
  RunResult r = RunRecorded(STUB_TOOL, {"vsish"}, {.env = {"TOV_TEST_ECHO=x"}, .mergeOutput = true});
  EXPECT_EQ(r.status, 0);
  EXPECT_THAT(r.out, FullyMatches(setUidLine + "x out\nx err\nx out again\n"));
}

TEST_F(StubTool, ChildReadsEndOfFileOnStandardInput) {
  RunResult r =
      RunRecorded(STUB_TOOL, {"vsish"}, {.env = {"TOV_TEST_STDIN=1"}, .input = "data the child must not see\n"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(RecordFile("stdin"), "");
}

TEST_F(StubTool, TrustedPathPassesOverWhatAGroupMayWrite) {
  // The loose copy's trusted search path: a group-writable directory with a
  // sudo, a directory with a group-writable sudo, then the stand-in.
  RunResult r = Run({"vsish"}, {}, LOOSE_TOOL);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, FullyMatches(setUidLine));
  EXPECT_THAT(Calls(), ElementsAre(Argv{"sudo", "vsish", "-e", "get", "/hardware/firmwareType"}));
}

}  // namespace
