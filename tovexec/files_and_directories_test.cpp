// The files around a start: where the child's output goes, the working
// directory it enters, programs that cannot run, and why a start failed.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "base/testing/read_to_end.h"
#include "tovexec/sudo_command.h"
#include "tovexec/testing/child_harness.h"

namespace tovexec {
namespace {

using base_test::ReadToEnd;

class RunnerFilesTest : public TempDirTest {};

// Both streams write through one open file, so they share one offset and each write lands after
// the last. Two separate opens would each start at 0 and overwrite one another.
TEST_F(RunnerFilesTest, OneFileForBothStreamsKeepsTheChildsOrder) {
  int fd = open(Path("out").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ChildCommand cmd = Shell("echo 1; echo 2 >&2; echo 3; echo 4 >&2");
  cmd.stdoutFd = fd;
  cmd.stderrFd = fd;
  EXPECT_EQ(RunForExitCode(cmd), 0);
  // The child's writes moved the shared offset to the end, so a read without rewinding would find
  // nothing.
  ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
  EXPECT_EQ(ReadToEnd(fd), "1\n2\n3\n4\n");
  close(fd);
}

TEST_F(RunnerFilesTest, WorkingDirectory) {
  std::filesystem::create_directories(Path("work"));
  // pwd -P prints the path with symbolic links resolved, and the temporary directory may lie
  // behind one.
  std::string real = std::filesystem::canonical(Path("work"));
  const struct {
    std::string dir;
    int code;
    std::string out;
  } cases[] = {
      {Path("work"), 0, real + "\n"},
      {Path("missing"), -1, ""},
  };
  for (const auto& c : cases) {
    ChildCommand cmd = Shell("touch " + Path("ran") + "; pwd -P");
    cmd.dir = c.dir;
    std::string out;
    EXPECT_EQ(RunCaptured(cmd, &out), c.code) << c.dir;
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(Exists("ran"), c.code == 0);
    // The first case leaves the mark; kept, it would fail the check for the missing directory.
    std::filesystem::remove(Path("ran"));
  }
}

// A directory given as a descriptor is the one entered, even when its name
// has meanwhile been taken by another directory.
TEST_F(RunnerFilesTest, WorkingDirectoryDescriptorWinsOverTheName) {
  std::filesystem::create_directories(Path("work"));
  int fd = open(Path("work").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // An open descriptor follows the directory, not its name: after the rename fd still refers to
  // what is now "moved", while "work" will name a new directory.
  std::filesystem::rename(Path("work"), Path("moved"));
  std::filesystem::create_directories(Path("work"));
  ChildCommand cmd = Shell("pwd -P");
  cmd.dir = Path("work");
  cmd.dirFd = fd;
  std::string out;
  EXPECT_EQ(RunCaptured(cmd, &out), 0);
  EXPECT_EQ(out, std::filesystem::canonical(Path("moved")).string() + "\n");
  close(fd);
}

TEST_F(RunnerFilesTest, RelativeProgramIsFoundFromTheWorkingDirectory) {
  WriteFile("work/sub/prog", "#!/bin/sh\nexit 6\n", 0755);
  ChildCommand cmd;
  // Found only if the directory is entered first: the path then leads to work/sub/prog. Exit code
  // 6 shows that this very script ran.
  cmd.path = "sub/prog";
  cmd.args = {"sub/prog"};
  cmd.dir = Path("work");
  cmd.ctx = &Background();
  EXPECT_EQ(RunForExitCode(cmd), 6);
}

TEST_F(RunnerFilesTest, ProgramThatCannotBeExecutedGivesNoExitCode) {
  const std::string script = "touch " + Path("ran") + "\n";
  WriteFile("noexec", "#!/bin/sh\n" + script, 0644);
  WriteFile("noshebang", script, 0755);  // no shell is tried for it
  // The literal is split because a hex escape takes every hex digit after it, and the E of ELF is
  // one.
  WriteFile("garbage", "\x7f" "ELF but not really", 0755);
  std::filesystem::create_directories(Path("dir"));
  for (const char* name : {"noexec", "noshebang", "garbage", "dir", "missing"}) {
    ChildCommand cmd;
    cmd.path = Path(name);
    cmd.args = {name};
    cmd.ctx = &Background();
    EXPECT_EQ(RunForExitCode(cmd), -1) << name;
    // -1 is also the result for a child killed by a signal; with both fields empty, no child's end
    // was seen at all.
    EXPECT_FALSE(cmd.exitCode || cmd.termSignal) << name;
    EXPECT_FALSE(cmd.started) << name;
  }
  EXPECT_FALSE(Exists("ran"));
}

// Why a child did not start, as its end record and --verbose tell it.
TEST_F(RunnerFilesTest, AStartThatFailedSaysWhy) {
  WriteFile("noexec", "#!/bin/sh\n", 0644);
  WriteFile("garbage", "not a program", 0755);
  const struct {
    std::string path;
    std::string dir;
    std::string failure;
  } cases[] = {
      {Path("noexec"), "", "execute " + Path("noexec") + ": permission denied"},
      {Path("garbage"), "", "execute " + Path("garbage") + ": exec format error"},
      {Path("missing"), "", "execute " + Path("missing") + ": no such file or directory"},
      {"/bin/true", Path("gone"), "enter the work directory " + Path("gone") + ": no such file or directory"},
  };
  for (const auto& c : cases) {
    ChildCommand cmd;
    cmd.path = c.path;
    cmd.args = {c.path};
    cmd.dir = c.dir;
    cmd.ctx = &Background();
    EXPECT_EQ(RunForExitCode(cmd), -1) << c.path;
    // The text names the step that failed, its path and the system's reason; /bin/true can run, so
    // the last case fails by its directory alone.
    EXPECT_EQ(cmd.failure, c.failure);
  }
  ChildCommand ran = Shell("exit 3");
  EXPECT_EQ(RunForExitCode(ran), 3);
  EXPECT_TRUE(ran.started);
  EXPECT_EQ(ran.failure, "");
}

TEST_F(RunnerFilesTest, CancelledContextStartsNothing) {
  Context cancelled{.cancelled = true};
  ChildCommand cmd = Shell("touch " + Path("ran"));
  cmd.ctx = &cancelled;
  EXPECT_EQ(RunForExitCode(cmd), -1);
  // Needed besides -1, which a child that ran and was then killed would give too.
  EXPECT_FALSE(Exists("ran"));
}

}  // namespace
}  // namespace tovexec
