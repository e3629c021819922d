// Read-only commands through the system's real sudo, as deployed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/tool_runner.h"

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

}  // namespace
