// Finding a program on the trusted search path: the first candidate that
// root alone controls, why none was, and the caller's PATH playing no part.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tovexec/lookup.h"
#include "tovexec/sudo_command.h"
#include "tovexec/testing/child_harness.h"

namespace tovexec {
namespace {

enum class Entry { None, Exec, NoExec, OtherExecOnly, Directory, LinkToExec, Dangling, GroupWritable,
                   OtherWritable, NotRootsOwn, InGroupWritableDir };

class LookupTest : public TempDirTest {
 protected:
  void Make(const std::string& rel, Entry entry) {
    const std::string dir = Path(rel).substr(0, Path(rel).rfind('/'));
    std::filesystem::create_directories(dir);
    chmod(dir.c_str(), 0755);  // whatever the umask: only root may write it
    switch (entry) {
      case Entry::None: break;
      case Entry::Exec: WriteFile(rel, "#!/bin/sh\n", 0755); break;
      case Entry::NoExec: WriteFile(rel, "#!/bin/sh\n", 0644); break;
      case Entry::OtherExecOnly: WriteFile(rel, "#!/bin/sh\n", 0601); break;
      case Entry::Directory: std::filesystem::create_directories(Path(rel)); break;
      case Entry::LinkToExec:
        WriteFile("target", "#!/bin/sh\n", 0755);
        std::filesystem::create_symlink(Path("target"), Path(rel));
        break;
      case Entry::Dangling: std::filesystem::create_symlink(Path("missing"), Path(rel)); break;
      case Entry::GroupWritable: WriteFile(rel, "#!/bin/sh\n", 0775); break;
      case Entry::OtherWritable: WriteFile(rel, "#!/bin/sh\n", 0757); break;
      case Entry::NotRootsOwn:
        WriteFile(rel, "#!/bin/sh\n", 0755);
        if (chown(Path(rel).c_str(), 65534, 65534) != 0) std::abort();
        break;
      case Entry::InGroupWritableDir:
        WriteFile(rel, "#!/bin/sh\n", 0755);
        chmod(Path(rel).substr(0, Path(rel).rfind('/')).c_str(), 0775);
        break;
    }
  }
};

TEST_F(LookupTest, FirstUsableCandidateInOrder) {
  const struct {
    Entry a, b;
    const char* searchPath;  // "{a}" and "{b}" stand for the two directories
    const char* want;        // "a", "b" or "" for none
  } cases[] = {
      {Entry::Exec, Entry::Exec, "{a}:{b}", "a"},
      {Entry::Exec, Entry::Exec, "{b}:{a}", "b"},
      {Entry::NoExec, Entry::Exec, "{a}:{b}", "b"},
      {Entry::Directory, Entry::Exec, "{a}:{b}", "b"},
      {Entry::Dangling, Entry::Exec, "{a}:{b}", "b"},
      {Entry::LinkToExec, Entry::Exec, "{a}:{b}", "a"},
      {Entry::OtherExecOnly, Entry::Exec, "{a}:{b}", "a"},
      {Entry::None, Entry::Exec, "::{a}::{b}:", "b"},
      {Entry::NoExec, Entry::Directory, "{a}:{b}", ""},
      // Root alone must control the file and its directory.
      {Entry::GroupWritable, Entry::Exec, "{a}:{b}", "b"},
      {Entry::OtherWritable, Entry::Exec, "{a}:{b}", "b"},
      {Entry::NotRootsOwn, Entry::Exec, "{a}:{b}", "b"},
      {Entry::InGroupWritableDir, Entry::Exec, "{a}:{b}", "b"},
      {Entry::None, Entry::None, "{a}:{b}", ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::string a = "case" + std::to_string(n) + "/a", b = "case" + std::to_string(n) + "/b";
    ++n;
    Make(a + "/prog", c.a);
    Make(b + "/prog", c.b);
    std::string searchPath = c.searchPath;
    for (auto [from, to] : {std::pair{"{a}", Path(a)}, std::pair{"{b}", Path(b)}}) {
      searchPath.replace(searchPath.find(from), 3, to);
    }
    std::string file = "unchanged";
    bool found = LookupProgram("prog", searchPath, &file);
    SCOPED_TRACE(searchPath);
    if (std::string(c.want).empty()) {
      EXPECT_FALSE(found);
    } else {
      EXPECT_TRUE(found);
      EXPECT_EQ(file, Path((c.want[0] == 'a' ? a : b) + "/prog"));
    }
  }
}

// When nothing is found, the lookup says so and names each candidate it
// passed over, with why; a missing one is not named.
TEST_F(LookupTest, ANameFoundNowhereSaysWhy) {
  Make("why/a/prog", Entry::NoExec);
  Make("why/b/prog", Entry::GroupWritable);
  Make("why/c/prog", Entry::InGroupWritableDir);
  Make("why/d/prog", Entry::Directory);
  const std::string searchPath = Path("why/a") + ":" + Path("why/missing") + ":" + Path("why/b") +
                                 ":" + Path("why/c") + ":" + Path("why/d");
  std::string file, why;
  ASSERT_FALSE(LookupProgram("prog", searchPath, &file, &why));
  EXPECT_EQ(why, "prog not found on the trusted search path " + searchPath + ", passing over " +
                     Path("why/a/prog") + " (not executable), " + Path("why/b/prog") +
                     " (not owned by root, or writable by group or others), " + Path("why/c/prog") +
                     " (its directory is not owned by root, or is writable by group or others), " +
                     Path("why/d/prog") + " (a directory)");
  ASSERT_FALSE(LookupProgram("prog", Path("why/missing"), &file, &why));
  EXPECT_EQ(why, "prog not found on the trusted search path " + Path("why/missing"));
}

TEST_F(LookupTest, NameWithSlashIsTakenUnchanged) {
  for (const char* name : {"/usr/sbin/nvme", "./not-there", "sub/prog"}) {
    std::string file;
    EXPECT_TRUE(LookupProgram(name, "", &file));
    EXPECT_EQ(file, name);
  }
}

TEST_F(LookupTest, PathVariablePlaysNoPart) {
  WriteFile("bin/tovexec-test-prog", "#!/bin/sh\ntouch " + Path("ran") + "\n", 0755);
  const char* old = getenv("PATH");
  std::string saved = old ? old : "";
  setenv("PATH", Path("bin").c_str(), 1);
  std::string file;
  bool found = LookupProgram("tovexec-test-prog", Path("elsewhere"), &file);
  ChildCommand cmd = CommandContext(Background(), SEARCH_PATH, "tovexec-test-prog", {});
  int code = RunForExitCode(cmd);
  setenv("PATH", saved.c_str(), 1);

  EXPECT_FALSE(found);
  EXPECT_TRUE(cmd.lookupFailed);
  EXPECT_EQ(code, -1);
  EXPECT_FALSE(Exists("ran"));
  EXPECT_FALSE(cmd.exitCode || cmd.termSignal);
}

TEST(CommandContextTest, LooksUpInTrustedPathAndKeepsTheNameAsArgumentZero) {
  ChildCommand cmd = CommandContext(Background(), SEARCH_PATH, "sh", {"-c", "exit 4"});
  EXPECT_FALSE(cmd.lookupFailed);
  EXPECT_TRUE(cmd.path == "/usr/bin/sh" || cmd.path == "/bin/sh") << cmd.path;
  EXPECT_EQ(cmd.args, (std::vector<std::string>{"sh", "-c", "exit 4"}));
  EXPECT_EQ(cmd.ctx, &Background());
  EXPECT_EQ(RunForExitCode(cmd), 4);
}

}  // namespace
}  // namespace tovexec
