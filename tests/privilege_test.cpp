// The privilege step seen from outside: a caller without the right to change
// its ids gets status 99 and nothing runs; a set-user-id root copy runs for
// any caller allowed to execute it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/caller.h"

namespace {

using tovtest::Argv;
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

// A copy the kernel does not start as root fails at the privilege step
// (status 99). With --verbose one debug line, between the step's error line
// and the message, names what the tool could see of why; without it the
// output is what it always was.
TEST_F(CopiedTool, AFailedPrivilegeStepSaysWhatItSawWithVerbose) {
  if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv (util-linux) is needed";
  // Mounts made here are this test's own.
  ASSERT_EQ(unshare(CLONE_NEWNS), 0);
  ASSERT_EQ(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
  const std::string nosuidDir = dir_ + "/nosuid";
  std::filesystem::create_directory(nosuidDir);
  ASSERT_EQ(mount("tmpfs", nosuidDir.c_str(), "tmpfs", MS_NOSUID, "mode=0755"), 0);
  const std::string onNosuid = tovtest::CopyTool(STUB_TOOL, nosuidDir, 04755);
  const struct {
    const char* name;
    bool noNewPrivs;
    std::string tool;
    uid_t owner;
    mode_t mode;
    std::string cause;
  } cases[] = {
      {"no_new_privs", true, tool_, 0, 04755,
       "no_new_privs is set (NoNewPrivs: 1 in /proc/self/status): the kernel does not honour the "
       "set-user-id bit"},
      {"no set-user-id bit", false, tool_, 0, 0755, tool_ + " is not set-user-id root (owner 0, mode 0755)"},
      {"not root's", false, tool_, tovtest::nobodyUid, 04755,
       tool_ + " is not set-user-id root (owner 65534, mode 4755)"},
      {"nosuid mount", false, onNosuid, 0, 04755, onNosuid + " is on a file system mounted nosuid"},
  };
  const std::string stepFailed = R"(\{"level":"error","error":"operation not permitted","time":"[^"]+"\}\n)";
  const std::string message = "Failed to drop loginuid: operation not permitted\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // After chown, which clears the set-user-id bit.
    ASSERT_EQ(chown(c.tool.c_str(), c.owner, tovtest::nogroupGid), 0);
    ASSERT_EQ(chmod(c.tool.c_str(), c.mode), 0);
    for (bool verbose : {false, true}) {
      Argv args = {"vsish"};
      if (verbose) args.insert(args.begin(), "--verbose");
      std::string program = c.tool;
      if (c.noNewPrivs) {
        args.insert(args.begin(), {"--no-new-privs", c.tool});
        program = "/usr/bin/setpriv";
      }
      RunResult r =
          tovtest::RunTool(program, args, {.cwd = dir_, .uid = tovtest::nobodyUid, .gid = tovtest::nogroupGid});
      EXPECT_EQ(r.status, 99) << "verbose " << verbose;
      EXPECT_EQ(r.out, "");
      std::string err = stepFailed;
      if (verbose) {
        err += R"(\{"level":"debug","error":")" + tovtest::Literal(c.cause) +
               R"(","time":"[^"]+","message":"Privilege step failed"\}\n)";
      }
      EXPECT_THAT(r.err, FullyMatches(err + tovtest::Literal(message))) << "verbose " << verbose;
    }
  }
  EXPECT_TRUE(Calls().empty());
  ASSERT_EQ(umount2(nosuidDir.c_str(), MNT_DETACH), 0);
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
