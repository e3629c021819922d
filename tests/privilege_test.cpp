// The privilege step seen from outside: a caller without the right to change
// its ids gets status 99 and nothing runs; a set-user-id root copy runs for
// any caller allowed to execute it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/caller.h"

namespace {

using tovtest::FullyMatches;
using tovtest::RunResult;

// A copy of the stub tool, neither set-user-id nor root's unless a test
// makes it so.
class CopiedTool : public tovtest::CallerOfCopyTest {
 protected:
  CopiedTool() : CallerOfCopyTest(STUB_TOOL, "tov-priv", 0755) {}
};

TEST_F(CopiedTool, WithoutPrivilegeEveryRunnableCommandExits99) {
  chmod(tool_.c_str(), 0755);
  const std::vector<std::vector<std::string>> lines = {
      {"vsish"},       {"getmac"},         {"getmac", "--nic", "eth0"}, {"ketra_shutdown"},
      {"help"},        {"help", "getmac"}, {"completion", "bash"},      {"__complete", ""},
      {"tov_helper"},  {"prestage", "disable_hugepages"}};
  for (const auto& args : lines) {
    RunResult r = RunAsNobody(args);
    EXPECT_EQ(r.status, 99) << args[0];
    EXPECT_EQ(r.out, "") << args[0];
    EXPECT_THAT(r.err, FullyMatches(R"(\{"level":"error","error":"operation not permitted","time":"[^"]+"\}\n)"
                                    "Failed to drop loginuid: operation not permitted\n"))
        << args[0];
  }
  EXPECT_TRUE(Calls().empty());
}

TEST_F(CopiedTool, HelpByFlagNeedsNoPrivilege) {
  chmod(tool_.c_str(), 0755);
  for (const auto& args : std::vector<std::vector<std::string>>{{"getmac", "-h"}, {}, {"files"}}) {
    RunResult r = RunAsNobody(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_THAT(r.out, ::testing::HasSubstr("Usage:"));
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(CopiedTool, SetUserIdRootCopyRunsAsRootForOtherCallers) {
  ASSERT_EQ(chown(tool_.c_str(), 0, 0), 0);
  ASSERT_EQ(chmod(tool_.c_str(), 04755), 0);
  RunResult r = RunAsNobody({"vsish"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, FullyMatches(tovtest::setUidLine));
  ASSERT_EQ(Calls().size(), 1u);
  struct stat st {};
  ASSERT_EQ(stat((records_ + "/call.0").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u) << "the child runs with user id 0";
  EXPECT_EQ(st.st_gid, 0u) << "the child runs with group id 0";
}

TEST_F(CopiedTool, SetUserIdStartGivesRootChildrenOnlyTheAllowlistedEnvironment) {
  ASSERT_EQ(chown(tool_.c_str(), 0, 0), 0);
  ASSERT_EQ(chmod(tool_.c_str(), 04755), 0);
  RunResult r = RunAsNobody(
      {"vsish"}, {.env = {"LD_PRELOAD=/tmp/not-there.so", "LD_LIBRARY_PATH=/tmp", "TOV_KEPT=yes", "LANG=C.UTF-8"}});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string env = tovtest::ReadFile(records_ + "/env.0");
  EXPECT_THAT(env, ::testing::HasSubstr("LANG=C.UTF-8\n"));
  for (const char* dropped : {"TOV_KEPT", "LD_PRELOAD", "LD_LIBRARY_PATH", "TOV_TEST_RECORD_DIR"}) {
    EXPECT_THAT(env, ::testing::Not(::testing::HasSubstr(dropped)));
  }
}

}  // namespace
