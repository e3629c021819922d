// Read-only commands through the system's real sudo, as deployed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/support/caller.h"

namespace {

using tovtest::RunResult;
using tovtest::RunTool;

class RealSudo : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access("/usr/bin/sudo", X_OK) != 0) GTEST_SKIP() << "sudo is not installed";
  }
};

TEST_F(RealSudo, TestReportsExistenceThroughItsStatus) {
  EXPECT_EQ(RunTool(SYSTEM_TOOL, {"test", "--path", "/"}).status, 0);
  EXPECT_EQ(RunTool(SYSTEM_TOOL, {"test", "--path", "/no/such/path/at/all"}).status, 1);
}

TEST_F(RealSudo, FilesStat) {
  RunResult r = RunTool(SYSTEM_TOOL, {"files", "stat", "-c", "%n %F", "--path", "/"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "/ directory\n");
}

TEST_F(RealSudo, GetmacOfLoopback) {
  RunResult r = RunTool(SYSTEM_TOOL, {"getmac", "--nic", "lo"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "00:00:00:00:00:00\n");
}

// A program that is not installed: sudo, started as root, says so and exits
// 1, which the tool passes on (the manual page's DIAGNOSTICS explains it).
// vsish exists only on VMware's hosts.
TEST_F(RealSudo, AProgramThatIsNotInstalledIsSudosCommandNotFound) {
  for (const char* dir : {"/usr/local/sbin", "/usr/local/bin", "/usr/sbin", "/usr/bin", "/sbin", "/bin"}) {
    if (access((std::string(dir) + "/vsish").c_str(), F_OK) == 0) GTEST_SKIP() << "vsish is installed";
  }
  RunResult r = RunTool(SYSTEM_TOOL, {"vsish"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, ::testing::EndsWith("sudo: vsish: command not found\n"));
}

TEST_F(RealSudo, LoaderTraceFromASetUserIdCallerCannotFakeSuccess) {
  // LD_TRACE_LOADED_OBJECTS made sudo list its libraries and exit 0 without
  // running anything. A set-user-id copy run by nobody: the command runs.
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the instrumented tool is linked dynamically, and the loader ends a set-user-id "
                  "program started with LD_TRACE_LOADED_OBJECTS (status 5) before it runs";
#endif
  std::string dir = tovtest::MakeTempDir("tov-realsudo");
  std::string tool = tovtest::CopyTool(SYSTEM_TOOL, dir, 04755);
  RunResult r = RunTool(tool, {"files", "stat", "-c", "%n %F", "--path", "/"},
                        {.env = {"LD_TRACE_LOADED_OBJECTS=1"}, .cwd = dir, .uid = tovtest::nobodyUid,
                         .gid = tovtest::nogroupGid});
  tovtest::RemoveTree(dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "/ directory\n");
}

}  // namespace
