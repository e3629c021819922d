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

// What Make puts at a candidate's path. None still creates the directory and leaves it empty; the
// kinds after Dangling break one or more of the ownership and write rules, in the file, its
// directory or both.
enum class Entry { None, Exec, NoExec, OtherExecOnly, Directory, LinkToExec, Dangling, GroupWritable,
                   OtherWritable, NotRootsOwn, InGroupWritableDir, InOtherWritableDir, InNotRootsDir,
                   NotRootsOwnAndWritableByAll, GroupWritableInOtherWritableDir };

// A program file, its owner, and its directory's mode and owner.
struct Program {
  // The defaults pass every rule of the lookup, so an entry sets only the fields that are to break
  // one.
  mode_t mode = 0755;
  uid_t owner = 0;
  mode_t dirMode = 0755;
  uid_t dirOwner = 0;
};

// Entries not listed get the defaults: of these only Exec arrives here, as Make returns early for
// the others.
Program ProgramOf(Entry entry) {
  switch (entry) {
    case Entry::NoExec: return {.mode = 0644};
    // One execute bit is enough, whoever's it is: 0601 & 0111 leaves 0001, so this candidate is
    // used.
    case Entry::OtherExecOnly: return {.mode = 0601};
    case Entry::GroupWritable: return {.mode = 0775};
    case Entry::OtherWritable: return {.mode = 0757};
    case Entry::NotRootsOwn: return {.owner = 65534};
    case Entry::NotRootsOwnAndWritableByAll: return {.mode = 0777, .owner = 65534};
    case Entry::InGroupWritableDir: return {.dirMode = 0775};
    case Entry::InOtherWritableDir: return {.dirMode = 0757};
    case Entry::InNotRootsDir: return {.dirOwner = 65534};
    case Entry::GroupWritableInOtherWritableDir: return {.mode = 0775, .dirMode = 0757};
    default: return {};
  }
}

class LookupTest : public TempDirTest {
 protected:
  // Creates the directory of `rel`, then the entry in it. Call it as root: for an entry that is a
  // plain program it sets owners with chown, and aborts the process when that fails, as the lookup
  // would then be judged on the wrong setup.
  void Make(const std::string& rel, Entry entry) {
    const std::string dir = Path(rel).substr(0, Path(rel).rfind('/'));
    std::filesystem::create_directories(dir);
    chmod(dir.c_str(), 0755);  // whatever the umask: only root may write it
    switch (entry) {
      case Entry::None: return;
      case Entry::Directory: std::filesystem::create_directories(Path(rel)); return;
      case Entry::LinkToExec:
        // stat follows the link, so the target's mode and owner are judged, but with the directory
        // that holds the link.
        WriteFile("target", "#!/bin/sh\n", 0755);
        std::filesystem::create_symlink(Path("target"), Path(rel));
        return;
      case Entry::Dangling: std::filesystem::create_symlink(Path("missing"), Path(rel)); return;
      default: break;
    }
    const Program program = ProgramOf(entry);
    WriteFile(rel, "#!/bin/sh\n", program.mode);
    if (chown(Path(rel).c_str(), program.owner, program.owner) != 0 ||
        chown(dir.c_str(), program.dirOwner, program.dirOwner) != 0 || chmod(dir.c_str(), program.dirMode) != 0) {
      std::abort();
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
    // Directories of its own for each case, so nothing an earlier one made can be found.
    std::string a = "case" + std::to_string(n) + "/a", b = "case" + std::to_string(n) + "/b";
    ++n;
    Make(a + "/prog", c.a);
    Make(b + "/prog", c.b);
    std::string searchPath = c.searchPath;
    for (auto [from, to] : {std::pair{"{a}", Path(a)}, std::pair{"{b}", Path(b)}}) {
      // Each placeholder is 3 characters long and must stand in every case's path: find would
      // otherwise give npos, and replace would throw. The empty elements of "::{a}::{b}:" stay in,
      // and the lookup has to skip them.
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
// passed over with the rules it breaks; a missing one is not named.
TEST_F(LookupTest, ANameFoundNowhereSaysWhichRulePassedEachOver) {
  const struct {
    Entry entry;
    std::string reason;  // "{dir}" stands for the candidate's directory
  } cases[] = {
      {Entry::NoExec, "not executable"},
      {Entry::Directory, "a directory"},
      {Entry::NotRootsOwn, "not owned by root"},
      {Entry::GroupWritable, "writable by group"},
      {Entry::OtherWritable, "writable by others"},
      {Entry::NotRootsOwnAndWritableByAll, "not owned by root and writable by group and writable by others"},
      {Entry::InNotRootsDir, "its directory {dir} is not owned by root"},
      {Entry::InGroupWritableDir, "its directory {dir} is writable by group"},
      {Entry::InOtherWritableDir, "its directory {dir} is writable by others"},
      {Entry::GroupWritableInOtherWritableDir, "writable by group; its directory {dir} is writable by others"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string dir = Path("rule" + std::to_string(n++));
    // Make takes a path relative to the temporary directory, so that prefix and its slash are cut
    // off: what is left of the first is "rule0".
    Make(dir.substr(dir_.size() + 1) + "/prog", c.entry);
    std::string reason = c.reason;
    if (size_t at = reason.find("{dir}"); at != std::string::npos) reason.replace(at, 5, dir);
    std::string file, why;
    ASSERT_FALSE(LookupProgram("prog", dir, &file, &why)) << c.reason;
    EXPECT_EQ(why, "prog not found on the trusted search path " + dir + ", passing over " + dir + "/prog (" +
                       reason + ")");
  }

  Make("why/a/prog", Entry::NoExec);
  Make("why/b/prog", Entry::GroupWritable);
  Make("why/c/prog", Entry::InGroupWritableDir);
  Make("why/d/prog", Entry::Directory);
  // The missing directory stands between two candidates to show that it adds nothing to the list,
  // not even a separator.
  const std::string searchPath = Path("why/a") + ":" + Path("why/missing") + ":" + Path("why/b") +
                                 ":" + Path("why/c") + ":" + Path("why/d");
  std::string file, why;
  ASSERT_FALSE(LookupProgram("prog", searchPath, &file, &why));
  EXPECT_EQ(why, "prog not found on the trusted search path " + searchPath + ", passing over " +
                     Path("why/a/prog") + " (not executable), " + Path("why/b/prog") + " (writable by group), " +
                     Path("why/c/prog") + " (its directory " + Path("why/c") + " is writable by group), " +
                     Path("why/d/prog") + " (a directory)");
  // `why` still holds the last message here, so this also shows that it is replaced, not added to.
  // With no candidate passed over, the message ends after the path.
  ASSERT_FALSE(LookupProgram("prog", Path("why/missing"), &file, &why));
  EXPECT_EQ(why, "prog not found on the trusted search path " + Path("why/missing"));
}

// On a merged-/usr host /bin is /usr/bin: a file that several directories
// of the path lead to is named once, by its first path. A later path to it
// is still tried, and used when its directory is root's alone.
TEST_F(LookupTest, AFileReachedByTwoPathsIsNamedOnce) {
  Make("usr/bin/prog", Entry::GroupWritable);
  std::filesystem::create_directory_symlink(Path("usr/bin"), Path("bin"));
  std::string file, why;
  // The third element repeats the first, so both an alias and a plain repeat are covered.
  const std::string twice = Path("usr/bin") + ":" + Path("bin") + ":" + Path("usr/bin");
  ASSERT_FALSE(LookupProgram("prog", twice, &file, &why));
  EXPECT_EQ(why, "prog not found on the trusted search path " + twice + ", passing over " + Path("usr/bin/prog") +
                     " (writable by group)");

  Make("loose/prog", Entry::InGroupWritableDir);
  Make("tight/x", Entry::None);
  // Both names share one inode, and the file itself breaks no rule: loose/prog is passed over for
  // its directory, tight/prog is used. Having listed the inode must not keep the second path from
  // being tried.
  ASSERT_EQ(link(Path("loose/prog").c_str(), Path("tight/prog").c_str()), 0);
  EXPECT_TRUE(LookupProgram("prog", Path("loose") + ":" + Path("tight"), &file, &why));
  EXPECT_EQ(file, Path("tight/prog"));
}

// A directory of the path, and so the candidate's path, may hold bytes that
// would move a terminal's cursor or forge a line: they are escaped.
TEST_F(LookupTest, HostileBytesInTheCauseAreEscaped) {
  Make("bad\n\x1b[2J/prog", Entry::InGroupWritableDir);
  // `shown` holds the escapes as text: the newline becomes the four characters \x0a and the escape
  // byte \x1b, while [2J is printable and stays. The directory appears three times in the message,
  // each time in this form.
  const std::string dir = Path("bad\n\x1b[2J"), shown = Path("bad\\x0a\\x1b[2J");
  std::string file, why;
  ASSERT_FALSE(LookupProgram("prog", dir, &file, &why));
  EXPECT_EQ(why, "prog not found on the trusted search path " + shown + ", passing over " + shown +
                     "/prog (its directory " + shown + " is writable by group)");
}

TEST_F(LookupTest, NameWithSlashIsTakenUnchanged) {
  for (const char* name : {"/usr/sbin/nvme", "./not-there", "sub/prog"}) {
    std::string file;
    // A slash ends the lookup before the search path is read or the file looked for, so an empty
    // path and a program that does not exist both give true.
    EXPECT_TRUE(LookupProgram(name, "", &file));
    EXPECT_EQ(file, name);
  }
}

TEST_F(LookupTest, PathVariablePlaysNoPart) {
  WriteFile("bin/tovexec-test-prog", "#!/bin/sh\ntouch " + Path("ran") + "\n", 0755);
  const char* old = getenv("PATH");
  // Copied, because setenv may invalidate what getenv returned.
  std::string saved = old ? old : "";
  setenv("PATH", Path("bin").c_str(), 1);
  std::string file;
  bool found = LookupProgram("tovexec-test-prog", Path("elsewhere"), &file);
  // CommandContext finds no such program on the trusted path and keeps the bare name as the path;
  // running that must not fall back on PATH, where the script would leave its mark.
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
  // Argument zero is the name asked for, not the path found.
  EXPECT_EQ(cmd.args, (std::vector<std::string>{"sh", "-c", "exit 4"}));
  EXPECT_EQ(cmd.ctx, &Background());
  EXPECT_EQ(RunForExitCode(cmd), 4);
}

}  // namespace
}  // namespace tovexec
