/*
 * Checks program lookup, sudo argument vectors, environment folding and filtering, limit raising,
 * and child processes run for real. Lookup cases lay out files in a fresh temporary directory and
 * pass its subdirectories as the search path; they count on the test running as root, since a
 * candidate must belong to root to be accepted. Run cases mostly start /bin/sh with a small
 * script, then compare the returned code, the result fields of ChildCommand and the output caught
 * in a pipe or file. Changes to process-wide state are either undone right after the run, before
 * the expectations, or made in a forked process that reports back through its exit status and two
 * pipes.
 */
#include "tovexec/sudo_command.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/exit_status.h"
#include "base/testing/read_to_end.h"
#include "gtest/gtest.h"
#include "tovexec/child_state.h"
#include "tovexec/signal_relay.h"

namespace tovexec {

namespace {

// The tests' trusted search path: a directory that never exists, then the
// system's own.
constexpr std::string_view SEARCH_PATH = "/nonexistent/tovexec-test:/usr/bin:/bin";

using base_test::ReadToEnd;

// A file that cannot be opened reads as "", so IsStopped takes a process that has gone for one
// that is not stopped.
std::string ReadFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  std::string text = ReadToEnd(fd);
  close(fd);
  return text;
}

// Both ends are close-on-exec, so a child holds only the end that the runner installs as its
// descriptor 1 or 2. A stray write end in a child would keep the reader from seeing the end of the
// data.
struct Pipe {
  int r = -1, w = -1;
  Pipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) std::abort();
    r = fds[0];
    w = fds[1];
  }
  ~Pipe() {
    CloseWrite();
    if (r >= 0) close(r);
  }
  // Setting w to -1 makes a second call do nothing. The destructor calls this again after Drain,
  // and by then the old number may belong to another file.
  void CloseWrite() {
    if (w >= 0) close(w);
    w = -1;
  }
  // The write end has to go first: a pipe reports its end only when no process holds it open for
  // writing, so reading with our own end still open would block forever.
  std::string Drain() {
    CloseWrite();
    return ReadToEnd(r);
  }
};

// The second "sh" is the script's $0, so `extra` starts at $1: Shell("exit 3", {"a b"}) gives the
// argv sh, -c, exit 3, sh, a b. The path is set directly, without a lookup.
ChildCommand Shell(const std::string& script, const std::vector<std::string>& extra = {}) {
  ChildCommand cmd;
  cmd.path = "/bin/sh";
  cmd.args = {"sh", "-c", script, "sh"};
  cmd.args.insert(cmd.args.end(), extra.begin(), extra.end());
  cmd.ctx = &Background();
  return cmd;
}

// Runs the child with its standard output captured.
int RunCaptured(ChildCommand& cmd, std::string* out) {
  Pipe p;
  cmd.stdoutFd = p.w;
  // The pipe is read only after the child has ended, so a script's output must fit into the pipe's
  // buffer; with more, the child would block in its write and the run would not return.
  int code = RunForExitCode(cmd);
  *out = p.Drain();
  // The pipe closes on return while cmd.stdoutFd keeps the old number, so set it anew before
  // running the same command again.
  return code;
}

// A fresh directory for the files of one test.
class TempDirTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/tovexec_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Path(const std::string& rel) const { return dir_ + "/" + rel; }
  // Creates missing parent directories too. The assertions leave only this helper when they fail;
  // the calling test goes on.
  void WriteFile(const std::string& rel, const std::string& content, mode_t mode) const {
    std::filesystem::create_directories(std::filesystem::path(Path(rel)).parent_path());
    int fd = open(Path(rel).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    // Closed before a test executes the file: Linux refuses to execute a file that is still open
    // for writing.
    close(fd);
    // The mode given to open is cut by the umask, which would strip the group and other write bits
    // that modes such as 0775 and 0757 are there to test. chmod sets them exactly.
    ASSERT_EQ(chmod(Path(rel).c_str(), mode), 0);
  }
  bool Exists(const std::string& rel) const { return access(Path(rel).c_str(), F_OK) == 0; }

  std::string dir_;
};

// ---- Program lookup

enum class Entry { None, Exec, NoExec, OtherExecOnly, Directory, LinkToExec, Dangling, GroupWritable,
                   OtherWritable, NotRootsOwn, InGroupWritableDir };

// Builds one lookup candidate per Entry kind, so that each kind to be rejected differs from an
// acceptable file in the one property under test.
class LookupTest : public TempDirTest {
 protected:
  void Make(const std::string& rel, Entry entry) {
    // The directory is made for Entry::None as well, so that case means a missing file in an
    // existing directory.
    const std::string dir = Path(rel).substr(0, Path(rel).rfind('/'));
    std::filesystem::create_directories(dir);
    chmod(dir.c_str(), 0755);  // whatever the umask: only root may write it
    switch (entry) {
      case Entry::None: break;
      case Entry::Exec: WriteFile(rel, "#!/bin/sh\n", 0755); break;
      case Entry::NoExec: WriteFile(rel, "#!/bin/sh\n", 0644); break;
      // Only others may execute this one, its owner may not. Root may execute a file once one
      // execute bit is set, so the lookup is expected to accept it.
      case Entry::OtherExecOnly: WriteFile(rel, "#!/bin/sh\n", 0601); break;
      case Entry::Directory: std::filesystem::create_directories(Path(rel)); break;
      case Entry::LinkToExec:
        // The target lies outside both searched directories, so the program can be reached only
        // through the link.
        WriteFile("target", "#!/bin/sh\n", 0755);
        std::filesystem::create_symlink(Path("target"), Path(rel));
        break;
      case Entry::Dangling: std::filesystem::create_symlink(Path("missing"), Path(rel)); break;
      case Entry::GroupWritable: WriteFile(rel, "#!/bin/sh\n", 0775); break;
      case Entry::OtherWritable: WriteFile(rel, "#!/bin/sh\n", 0757); break;
      case Entry::NotRootsOwn:
        WriteFile(rel, "#!/bin/sh\n", 0755);
        // The mode stays 0755, so the owner is the only reason to pass the file over. Changing the
        // owner needs root; without it the test aborts rather than check the wrong thing.
        if (chown(Path(rel).c_str(), 65534, 65534) != 0) std::abort();
        break;
      case Entry::InGroupWritableDir:
        WriteFile(rel, "#!/bin/sh\n", 0755);
        // The file itself is left acceptable. Whoever may write its directory could put another
        // file in its place, so the directory's mode alone must rule it out.
        chmod(Path(rel).substr(0, Path(rel).rfind('/')).c_str(), 0775);
        break;
    }
  }
};

// The first acceptable candidate in path order wins, and a rejected one does not end the search:
// with a not executable and b fine, "{a}:{b}" gives b. Empty elements do not end it either, as in
// "::{a}::{b}:", which gives b when a has no file.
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
    // Numbered directories keep the files of one case out of the next.
    std::string a = "case" + std::to_string(n) + "/a", b = "case" + std::to_string(n) + "/b";
    ++n;
    Make(a + "/prog", c.a);
    Make(b + "/prog", c.b);
    std::string searchPath = c.searchPath;
    for (auto [from, to] : {std::pair{"{a}", Path(a)}, std::pair{"{b}", Path(b)}}) {
      // The 3 is the length of "{a}" and "{b}". Each placeholder must occur in the pattern, since
      // replace throws when find gives npos; only its first occurrence is filled in. In the second
      // case "{b}:{a}" becomes <dir>/case1/b:<dir>/case1/a.
      searchPath.replace(searchPath.find(from), 3, to);
    }
    std::string file = "unchanged";
    bool found = LookupProgram("prog", searchPath, &file);
    // The numbered directories in the path show which case failed.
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
  // The missing directory stands between two rejected candidates, to show that it leaves no gap or
  // entry in the message and that the rest keep path order.
  const std::string searchPath = Path("why/a") + ":" + Path("why/missing") + ":" + Path("why/b") +
                                 ":" + Path("why/c") + ":" + Path("why/d");
  std::string file, why;
  ASSERT_FALSE(LookupProgram("prog", searchPath, &file, &why));
  EXPECT_EQ(why, "prog not found on the trusted search path " + searchPath + ", passing over " +
                     Path("why/a/prog") + " (not executable), " + Path("why/b/prog") +
                     " (not owned by root, or writable by group or others), " + Path("why/c/prog") +
                     " (its directory is not owned by root, or is writable by group or others), " +
                     Path("why/d/prog") + " (a directory)");
  // `why` still holds the first message, so this also checks that the text is replaced, not added
  // to.
  ASSERT_FALSE(LookupProgram("prog", Path("why/missing"), &file, &why));
  EXPECT_EQ(why, "prog not found on the trusted search path " + Path("why/missing"));
}

// A name with a slash bypasses the search path, here even an empty one, and is not checked for
// existence: "./not-there" succeeds too. A missing file then shows only when the child is started.
TEST_F(LookupTest, NameWithSlashIsTakenUnchanged) {
  for (const char* name : {"/usr/sbin/nvme", "./not-there", "sub/prog"}) {
    std::string file;
    EXPECT_TRUE(LookupProgram(name, "", &file));
    EXPECT_EQ(file, name);
  }
}

TEST_F(LookupTest, PathVariablePlaysNoPart) {
  // The program exists and would leave the file "ran", but only the PATH variable leads to it, so
  // a lookup that consulted PATH would be caught by that file.
  WriteFile("bin/tovexec-test-prog", "#!/bin/sh\ntouch " + Path("ran") + "\n", 0755);
  const char* old = getenv("PATH");
  // Copied, because the pointer from getenv may no longer hold the old value after setenv.
  std::string saved = old ? old : "";
  setenv("PATH", Path("bin").c_str(), 1);
  std::string file;
  bool found = LookupProgram("tovexec-test-prog", Path("elsewhere"), &file);
  // A failed lookup still gives a command. Running it must yield -1 with neither an exit code nor
  // a signal set.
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
  // Which directory holds sh depends on the system; the first element of SEARCH_PATH does not
  // exist and is passed over.
  EXPECT_TRUE(cmd.path == "/usr/bin/sh" || cmd.path == "/bin/sh") << cmd.path;
  EXPECT_EQ(cmd.args, (std::vector<std::string>{"sh", "-c", "exit 4"}));
  EXPECT_EQ(cmd.ctx, &Background());
  EXPECT_EQ(RunForExitCode(cmd), 4);
}

// ---- Argument vectors under sudo

TEST(SudoCommandTest, ArgumentVectors) {
  const struct {
    const char* name;
    std::vector<std::string> arg;
    std::vector<std::string> want;
  } cases[] = {
      {"/usr/sbin/nvme", {"list"}, {"sudo", "/usr/sbin/nvme", "list"}},
      {"/usr/sbin/nvme", {}, {"sudo", "/usr/sbin/nvme"}},
      {"stat", {"-c", "%s", "/a b"}, {"sudo", "stat", "-c", "%s", "/a b"}},
  };
  for (const auto& c : cases) {
    auto [program, args] = formatSudoCommand(c.name, c.arg);
    EXPECT_EQ(program, "sudo");
    // `want` is the child's full argv, while formatSudoCommand gives the program apart from its
    // arguments, hence the + 1: {"sudo", "stat", ...} is compared from "stat" on.
    EXPECT_EQ(args, std::vector<std::string>(c.want.begin() + 1, c.want.end()));
    ChildCommand cmd = SudoCommandContext(Background(), SEARCH_PATH, c.name, c.arg);
    EXPECT_EQ(cmd.args, c.want);
    EXPECT_EQ(cmd.ctx, &Background());
    EXPECT_EQ(cmd.dir, "");
    // This machine may or may not have sudo; the lookup decides the path.
    EXPECT_EQ(cmd.lookupFailed, cmd.path == "sudo") << cmd.path;
  }
}

// ---- Environment

TEST(FoldEnvironmentTest, Table) {
  // The last value of a name wins but takes the place of the first: A=1, B=2, A=3 gives A=3, B=2.
  // The name ends at the first '=', so X=a=b and X=c=d are the same variable, and an empty name
  // counts as a name. Entries without '=' are all kept, duplicates included.
  const struct {
    std::vector<const char*> env;
    std::vector<std::string> want;
  } cases[] = {
      {{}, {}},
      {{"A=1", "B=2"}, {"A=1", "B=2"}},
      {{"A=1", "B=2", "A=3"}, {"A=3", "B=2"}},
      {{"A=1", "B=2", "A=3", "A=4", "B="}, {"A=4", "B="}},
      {{"A=1", "a=2", "AA=3", "A =4"}, {"A=1", "a=2", "AA=3", "A =4"}},
      {{"X=a=b", "X=c=d"}, {"X=c=d"}},
      {{"NOEQ", "A=1", "NOEQ"}, {"NOEQ", "A=1", "NOEQ"}},
      {{"=x", "=y"}, {"=y"}},
  };
  for (const auto& c : cases) {
    std::vector<const char*> env = c.env;
    // The function finds the end of the array by its null pointer, as with environ.
    env.push_back(nullptr);
    EXPECT_EQ(FoldEnvironment(env.data()), c.want);
  }
  EXPECT_EQ(FoldEnvironment(nullptr), std::vector<std::string>{});
}

TEST(RunnerTest, ChildGetsTheFoldedEnvironment) {
  // environ is replaced as a whole because setenv would overwrite the first A instead of adding a
  // second.
  static char a1[] = "A=1", b[] = "B=2", a2[] = "A=3";
  char* env[] = {a1, b, a2, nullptr};
  char** saved = environ;
  environ = env;
  ChildCommand cmd;
  cmd.path = "/usr/bin/env";
  cmd.args = {"env"};
  cmd.ctx = &Background();
  std::string out;
  int code = RunCaptured(cmd, &out);
  // Restored before the expectations, as `env` is a local array that environ must not point to
  // after the return.
  environ = saved;
  EXPECT_EQ(code, 0);
  EXPECT_EQ(out, "A=3\nB=2\n");
}

// ---- Running a child

TEST(RunnerTest, ExitCodes) {
  // A child ended by a signal gives -1, which no exit code can equal, and termSignal tells which
  // signal it was. The two optional fields are never both set.
  const struct {
    const char* script;
    int code;
    std::optional<int> exitCode, termSignal;
  } cases[] = {
      {"exit 0", 0, 0, std::nullopt},
      {"exit 1", 1, 1, std::nullopt},
      {"exit 3", 3, 3, std::nullopt},
      {"exit 255", 255, 255, std::nullopt},
      {"kill -TERM $$", -1, std::nullopt, SIGTERM},
      {"kill -KILL $$", -1, std::nullopt, SIGKILL},
  };
  for (const auto& c : cases) {
    ChildCommand cmd = Shell(c.script);
    EXPECT_EQ(RunForExitCode(cmd), c.code) << c.script;
    EXPECT_EQ(cmd.exitCode, c.exitCode) << c.script;
    EXPECT_EQ(cmd.termSignal, c.termSignal) << c.script;
  }
}

TEST(RunnerTest, ArgumentsArriveUnchanged) {
  // Each value would change if a shell parsed it again: split at the space, stripped of quotes,
  // expanded as a pattern, or run as a command.
  const std::vector<std::string> args = {"a b", "\"q\" 'q'", "*", "back\\slash", "", "$HOME;`x`"};
  // `for a` without a list goes through $1 and on. The brackets make the empty argument visible as
  // "[]".
  ChildCommand cmd = Shell("for a; do printf '[%s]\\n' \"$a\"; done", args);
  std::string out;
  EXPECT_EQ(RunCaptured(cmd, &out), 0);
  std::string want;
  for (const std::string& a : args) want += "[" + a + "]\n";
  EXPECT_EQ(out, want);
}

TEST(RunnerTest, StandardInputIsTheNullDevice) {
  // The pipe becomes the tool's own standard input with data waiting in it. If the child inherited
  // it, cat would print "data" ahead of the readlink line.
  Pipe in;
  ASSERT_EQ(write(in.w, "data\n", 5), 5);
  // The copy is taken at 10 or above, clear of the standard descriptors, and is put back as soon
  // as the run is over.
  int savedIn = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 10);
  ASSERT_GE(savedIn, 0);
  ASSERT_EQ(dup2(in.r, STDIN_FILENO), STDIN_FILENO);
  ChildCommand cmd = Shell("cat; readlink /proc/self/fd/0");
  std::string out;
  int code = RunCaptured(cmd, &out);
  dup2(savedIn, STDIN_FILENO);
  close(savedIn);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(out, "/dev/null\n");
}

// A descriptor the tool opened itself, and one left open without
// close-on-exec as if by the tool's parent: the child gets neither.
TEST(RunnerTest, ChildSeesOnlyTheStandardDescriptors) {
  int ownFile = open("/dev/null", O_RDONLY | O_CLOEXEC);
  int inherited = open("/dev/null", O_RDONLY);
  ASSERT_GE(ownFile, 0);
  ASSERT_GE(inherited, 0);
  // The shell lists its own descriptors. Expanding the pattern briefly opens the directory itself,
  // and the -e test drops that entry because it is closed again by then. The final `true` keeps a
  // failed last test from becoming the exit code.
  ChildCommand cmd = Shell("for f in /proc/$$/fd/*; do [ -e \"$f\" ] && echo \"${f##*/}\"; done; true");
  std::string out;
  EXPECT_EQ(RunCaptured(cmd, &out), 0);
  close(ownFile);
  close(inherited);
  std::set<std::string> got;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) got.insert(line);
  EXPECT_EQ(got, (std::set<std::string>{"0", "1", "2"}));
}

class RunnerFilesTest : public TempDirTest {};

TEST_F(RunnerFilesTest, OneFileForBothStreamsKeepsTheChildsOrder) {
  // Opened once, so both of the child's streams share one file offset and each write lands after
  // the previous one. Two separate opens would each start at 0 and overwrite each other.
  int fd = open(Path("out").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ChildCommand cmd = Shell("echo 1; echo 2 >&2; echo 3; echo 4 >&2");
  cmd.stdoutFd = fd;
  cmd.stderrFd = fd;
  EXPECT_EQ(RunForExitCode(cmd), 0);
  // The offset is shared with the child as well and stands at the end after its writes, so it must
  // go back to 0 before reading.
  ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
  EXPECT_EQ(ReadToEnd(fd), "1\n2\n3\n4\n");
  close(fd);
}

TEST_F(RunnerFilesTest, WorkingDirectory) {
  std::filesystem::create_directories(Path("work"));
  // `pwd -P` prints the path with symbolic links resolved, so the expected text needs the same
  // treatment in case /tmp is a link.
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
    // The file "ran" shows whether the script began at all: when the directory cannot be entered,
    // the program must not run in some other one.
    ChildCommand cmd = Shell("touch " + Path("ran") + "; pwd -P");
    cmd.dir = c.dir;
    std::string out;
    EXPECT_EQ(RunCaptured(cmd, &out), c.code) << c.dir;
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(Exists("ran"), c.code == 0);
    // Removed so that the file of the first case is not taken for the second's.
    std::filesystem::remove(Path("ran"));
  }
}

// A directory given as a descriptor is the one entered, even when its name
// has meanwhile been taken by another directory.
TEST_F(RunnerFilesTest, WorkingDirectoryDescriptorWinsOverTheName) {
  std::filesystem::create_directories(Path("work"));
  // The descriptor stays bound to the directory itself, so after the rename it leads to "moved",
  // while the name "work" leads to the new directory.
  int fd = open(Path("work").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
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
  // The path is relative to "work", so the child must change directory before it executes the
  // program. Looked up from the test's own directory, sub/prog would not be found.
  WriteFile("work/sub/prog", "#!/bin/sh\nexit 6\n", 0755);
  ChildCommand cmd;
  cmd.path = "sub/prog";
  cmd.args = {"sub/prog"};
  cmd.dir = Path("work");
  cmd.ctx = &Background();
  EXPECT_EQ(RunForExitCode(cmd), 6);
}

TEST_F(RunnerFilesTest, ProgramThatCannotBeExecutedGivesNoExitCode) {
  const std::string script = "touch " + Path("ran") + "\n";
  WriteFile("noexec", "#!/bin/sh\n" + script, 0644);
  // The kernel rejects a file with neither a "#!" line nor a known binary format. A fallback to a
  // shell would run its text and create "ran".
  WriteFile("noshebang", script, 0755);  // no shell is tried for it
  // The literal is split because a hex escape takes in all hex digits that follow: unsplit, the E
  // of ELF would become part of the escape.
  WriteFile("garbage", "\x7f" "ELF but not really", 0755);
  std::filesystem::create_directories(Path("dir"));
  for (const char* name : {"noexec", "noshebang", "garbage", "dir", "missing"}) {
    ChildCommand cmd;
    cmd.path = Path(name);
    cmd.args = {name};
    cmd.ctx = &Background();
    EXPECT_EQ(RunForExitCode(cmd), -1) << name;
    EXPECT_FALSE(cmd.exitCode || cmd.termSignal) << name;
    // A failed execution counts as not started, even though the file exists in four of the five
    // cases.
    EXPECT_FALSE(cmd.started) << name;
  }
  EXPECT_FALSE(Exists("ran"));
}

// Why a child did not start, as its end record and --verbose tell it.
TEST_F(RunnerFilesTest, AStartThatFailedSaysWhy) {
  WriteFile("noexec", "#!/bin/sh\n", 0644);
  WriteFile("garbage", "not a program", 0755);
  // The message names the step that failed, then the path, then the system's reason in lower case.
  // In the last case the program is fine and only the directory is missing, so the directory is
  // what gets blamed.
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
    EXPECT_EQ(cmd.failure, c.failure);
  }
  // `failure` is about starting and waiting only; a nonzero exit code leaves it empty.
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
  EXPECT_FALSE(Exists("ran"));
}

// The state letter follows the command name, which stands in parentheses and may itself hold
// spaces or parentheses, so the search is for the last ") ". In "42 (a) b) T 1" it is found at 8,
// and the letter at 10 is T, stopped.
bool IsStopped(pid_t pid) {
  std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  size_t end = stat.rfind(") ");
  return end != std::string::npos && stat.compare(end + 2, 1, "T") == 0;
}

// The wait must go on when the child merely stops. Continued, the child finishes with 7; SIGKILL
// works on a stopped process too and gives -1 with no further output.
TEST(RunnerTest, StoppedChildDoesNotEndTheWait) {
  const struct {
    int signal;
    int code;
    std::string rest;
  } cases[] = {
      {SIGCONT, 7, "resumed\n"},
      {SIGKILL, -1, ""},
  };
  for (const auto& c : cases) {
    Pipe out;
    ChildCommand cmd = Shell("echo $$; kill -STOP $$; echo resumed; exit 7");
    cmd.stdoutFd = out.w;
    // Once the child has stopped itself, wake or kill it from beside the wait.
    pid_t waiter = gettid();
    std::thread helper([&] {
      // Reads one byte at a time and stops at the newline, so that a later "resumed" stays in the
      // pipe for Drain.
      std::string pid;
      char ch;
      while (read(out.r, &ch, 1) == 1 && ch != '\n') pid += ch;
      pid_t child = static_cast<pid_t>(std::stoi(pid));
      while (!IsStopped(child)) std::this_thread::yield();
      // The stop wakes the waiting thread; let it act on the stop and block
      // again (in the wait, or past it if the stop ended the wait) before
      // the child moves on.
      while (ReadFile("/proc/self/task/" + std::to_string(waiter) + "/syscall").starts_with("running")) {
        std::this_thread::yield();
      }
      kill(child, c.signal);
    });
    int code = RunForExitCode(cmd);
    // Joined before Drain, since both read the same pipe.
    helper.join();
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(out.Drain(), c.rest);
  }
}

// Runs `body` in a forked child and gives its exit status and what it wrote
// on its descriptors 1 and 2, which are pipes marked close-on-exec.
struct Forked {
  // The raw status from waitpid, not an exit code: 0 means a normal exit with code 0, other values
  // need WIFEXITED and WEXITSTATUS.
  int status = -1;
  std::string out, err;
};
// A failed gtest expectation in the forked copy would not reach the parent's results, so bodies
// report through _exit codes and output, which the caller then checks.
Forked RunForked(const std::function<void()>& body) {
  Pipe out, err;
  pid_t pid = fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    // dup3 rather than dup2, which would clear close-on-exec on the copies.
    if (dup3(out.w, STDOUT_FILENO, O_CLOEXEC) < 0 || dup3(err.w, STDERR_FILENO, O_CLOEXEC) < 0) _exit(120);
    body();
    // _exit skips exit handlers and the flushing of stdio buffers copied from the parent, which
    // would otherwise run or appear twice.
    _exit(0);
  }
  out.CloseWrite();
  err.CloseWrite();
  Forked r;
  // One pipe is read to its end before the other, so what a body writes on its standard error must
  // fit into the pipe's buffer while its standard output is still open.
  r.out = ReadToEnd(out.r);
  r.err = ReadToEnd(err.r);
  waitpid(pid, &r.status, 0);
  return r;
}

TEST(RunnerTest, ToolDescriptorsReachTheChildEvenWhenMarkedCloseOnExec) {
  Forked r = RunForked([] {
    ChildCommand cmd = Shell("echo out; echo err >&2");
    if (RunForExitCode(cmd) != 0) _exit(1);
    // Each stream goes where the other was. Copying 2 onto 1 and then 1 onto 2 would send both to
    // the same pipe, as the first copy destroys the original 1; "out2" in err and "err2" in out
    // show that both were kept apart.
    ChildCommand swapped = Shell("echo out2; echo err2 >&2");
    swapped.stdoutFd = STDERR_FILENO;
    swapped.stderrFd = STDOUT_FILENO;
    if (RunForExitCode(swapped) != 0) _exit(2);
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "out\nerr2\n");
  EXPECT_EQ(r.err, "err\nout2\n");
}

// The tool ends with a child's exit code as base::ExitWithChildStatus gives it.
TEST(RunForExitCodeTest, TheToolEndsWithTheLowEightBits) {
  // An exit status keeps only eight bits, so -1 becomes 255. A child that exits with 255, one that
  // is killed and one that is not found therefore end the tool alike.
  const struct {
    std::function<ChildCommand()> make;
    int status;
  } cases[] = {
      {[] { return Shell("exit 0"); }, 0},
      {[] { return Shell("exit 3"); }, 3},
      {[] { return Shell("exit 255"); }, 255},
      {[] { return Shell("kill -KILL $$"); }, 255},
      {[] { return CommandContext(Background(), SEARCH_PATH, "tovexec-no-such-program", {}); }, 255},
  };
  for (const auto& c : cases) {
    Forked r = RunForked([&c] {
      ChildCommand cmd = c.make();
      base::ExitWithChildStatus(RunForExitCode(cmd));
    });
    ASSERT_TRUE(WIFEXITED(r.status));
    EXPECT_EQ(WEXITSTATUS(r.status), c.status);
    EXPECT_EQ(r.out + r.err, "");
  }
}

// ---- What a child starts with

TEST(AllowlistEnvironmentTest, KeepsOnlySafeLocaleAndTerminalValues) {
  // These follow the kept variables in this order whatever the caller had: its HOME=/tmp is
  // dropped and HOME=/root set instead. PATH comes from the second argument.
  const std::vector<std::string> fixed = {"PATH=/trusted:/bin", "HOME=/root", "USER=root",
                                          "LOGNAME=root", "SHELL=/bin/sh"};
  // Both name and value decide. TERMX and XLC_ALL merely resemble allowed names and are dropped. A
  // time zone may have a leading ':' or an absolute path under /usr/share/zoneinfo, but other
  // absolute paths, "..", spaces, control characters and the 5000-character value are refused.
  const struct {
    std::vector<std::string> env;
    std::vector<std::string> kept;
  } cases[] = {
      {{}, {}},
      {{"TERM=xterm-256color", "LANG=C.UTF-8", "LANGUAGE=de_DE:en", "LC_ALL=de_DE.UTF-8", "LC_TIME=C",
        "TZ=Europe/Berlin"},
       {"TERM=xterm-256color", "LANG=C.UTF-8", "LANGUAGE=de_DE:en", "LC_ALL=de_DE.UTF-8", "LC_TIME=C",
        "TZ=Europe/Berlin"}},
      // Code or files of the caller's choosing for a root child.
      {{"PYTHONPATH=/tmp", "PYTHONHOME=/tmp", "PYTHONUSERBASE=/tmp", "PYTHONWARNINGS=x", "BROWSER=x",
        "HOME=/tmp", "BASH_ENV=/tmp/x", "ENV=/tmp/x", "IFS=x", "PERL5OPT=-Mx", "SUDO_USER=root",
        "SUDO_UID=0", "LD_PRELOAD=/tmp/x.so", "LD_TRACE_LOADED_OBJECTS=1", "PATH=/tmp", "USER=x",
        "SHELL=/tmp/sh", "NOEQUALS", "TERMX=1", "XLC_ALL=1"},
       {}},
      // Values that name files or carry format directives.
      {{"LANG=../../tmp/x", "LC_ALL=/tmp/x", "TERM=../x", "TERM=%n", "LANGUAGE=a/b"}, {}},
      {{"TZ=/etc/shadow", "TZ=../../../tmp/x", "TZ=Europe/../../x", "TZ=:/tmp/x", "TZ=a b",
        "TZ=a\x01"},
       {}},
      {{"TZ=:Europe/Berlin"}, {"TZ=:Europe/Berlin"}},
      {{"TZ=/usr/share/zoneinfo/UTC"}, {"TZ=/usr/share/zoneinfo/UTC"}},
      {{"TZ=UTC0"}, {"TZ=UTC0"}},
      {{"TZ=" + std::string(5000, 'a')}, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> want = c.kept;
    want.insert(want.end(), fixed.begin(), fixed.end());
    EXPECT_EQ(AllowlistEnvironment(c.env, "/trusted:/bin"), want) << ::testing::PrintToString(c.env);
  }
}

// An empty PATH would make a shell look in its working directory first.
TEST(AllowlistEnvironmentTest, NoSearchPathGivesNoPath) {
  EXPECT_EQ(AllowlistEnvironment({"PATH=/tmp", "TERM=xterm"}, ""),
            (std::vector<std::string>{"TERM=xterm", "HOME=/root", "USER=root", "LOGNAME=root",
                                      "SHELL=/bin/sh"}));
}

TEST(RaisedLimitTest, RaisesToTheFloorAndNeverLowers) {
  const rlim_t inf = RLIM_INFINITY;
  // The soft and the hard limit each become the larger of their own value and the floor: {16,
  // 4096} with 1024 gives {1024, 4096}, while {16, 512} gives {1024, 1024}. RLIM_INFINITY is the
  // largest value, so it needs no special case.
  const struct {
    rlimit current;
    rlim_t floor;
    rlimit want;
  } cases[] = {
      {{4096, 4096}, inf, {inf, inf}},
      {{4096, inf}, inf, {inf, inf}},
      {{16, 4096}, 1024, {1024, 4096}},
      {{16, 512}, 1024, {1024, 1024}},
      {{20000, 20000}, 1024, {20000, 20000}},
      {{0, 0}, 0, {0, 0}},
  };
  for (const auto& c : cases) {
    rlimit got = RaisedLimit(c.current, c.floor);
    EXPECT_EQ(got.rlim_cur, c.want.rlim_cur) << c.current.rlim_cur << "/" << c.current.rlim_max;
    EXPECT_EQ(got.rlim_max, c.want.rlim_max) << c.current.rlim_cur << "/" << c.current.rlim_max;
  }
}

// The lines of /proc/<child>/status that tell its signal state, and its umask.
TEST(RunnerTest, ChildStartsWithCleanSignalStateUmaskAndNoCoreFiles) {
  Forked r = RunForked([] {
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGUSR1);
    sigprocmask(SIG_BLOCK, &blocked, nullptr);
    signal(SIGINT, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
    signal(SIGHUP, [](int) {});
    // Called once the dispositions are in place, so that SIGINT and SIGPIPE count as ignored by
    // the caller. SIGHUP has a handler instead and must not show up as ignored in the child.
    KeepCallerIgnoredSignals();
    // With nothing masked here, the child's 0022 can come only from the bits that the runner adds.
    umask(0);
    // Lifted first, because with a limit that was already 0 the child's "0" would prove nothing.
    rlimit core{RLIM_INFINITY, RLIM_INFINITY};
    setrlimit(RLIMIT_CORE, &core);
    // The shell reads its own status with builtins: while it starts a
    // command it blocks every signal for a moment.
    ChildCommand cmd = Shell(
        "umask; ulimit -c; while IFS= read -r line; do case $line in SigBlk:* | SigIgn:*) echo \"$line\";;"
        "esac; done </proc/$$/status");
    if (RunForExitCode(cmd) != 0) _exit(1);
  });
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string prefix = "0022\n0\nSigBlk:\t0000000000000000\nSigIgn:\t";
  ASSERT_TRUE(r.out.starts_with(prefix)) << r.out;
  // What the caller ignored stays ignored, a handler is not inherited.
  // Signals 32 and 33 are the C library's own: its posix_spawn leaves them
  // ignored in every child, whatever the parent did.
  const unsigned long long ignored = 1ULL << (SIGINT - 1) | 1ULL << (SIGPIPE - 1);
  // Bit n - 1 stands for signal n, so SIGINT (2) and SIGPIPE (13) give 0x1002. The mask clears
  // bits 31 and 32, which are signals 32 and 33. stoull stops at the end of the line.
  EXPECT_EQ(std::stoull(r.out.substr(prefix.size()), nullptr, 16) & ~0x180000000ULL, ignored) << r.out;
}

TEST(RunnerTest, IgnoredChildSignalInTheToolStillGivesTheExitCode) {
  // main() resets SIGCHLD at start; without that, the kernel would reap the
  // child at once and the wait would fail.
  Forked r = RunForked([] {
    signal(SIGCHLD, SIG_IGN);
    signal(SIGCHLD, SIG_DFL);
    ChildCommand cmd = Shell("exit 4");
    _exit(RunForExitCode(cmd) == 4 ? 0 : 1);
  });
  EXPECT_EQ(r.status, 0);
}

// Runs `script`, which writes on its standard error once it is ready for a
// signal, sends the tool `sig` then, and starts one child more: writes both
// exit codes on standard error.
void SignalWhileRunning(const std::string& script, int sig) {
  // The child's standard error feeds this pipe, so the first byte tells that the script is set up.
  // The script must write there: this process holds the write end too, so a silent script would
  // leave the sender waiting.
  Pipe ready;
  ChildCommand cmd = Shell(script);
  cmd.stderrFd = ready.w;
  std::thread sender([&ready, sig] {
    // Only the waiting thread takes the signal, as in the one-threaded tool.
    sigprocmask(SIG_BLOCK, &RelayedSignals(), nullptr);
    char ch;
    if (read(ready.r, &ch, 1) == 1) kill(getpid(), sig);
  });
  int code = RunForExitCode(cmd);
  // Joined first, so the signal has been sent before the second child is tried.
  sender.join();
  ChildCommand next = Shell("echo next ran");
  int nextCode = RunForExitCode(next);
  std::string report = std::to_string(code) + " " + std::to_string(nextCode) + "\n";
  if (write(STDERR_FILENO, report.data(), report.size()) < 0) _exit(121);
}

TEST(RunnerTest, StopSignalsReachTheChildAndStopFurtherStarts) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2}) {
    Forked r = RunForked([sig] {
      // Exit code 7 and "got" show that the signal reached the script's trap. The sleeps are short
      // because a shell runs a trap only after the command in the foreground has ended. The second
      // start gives -1 and "next ran" never appears.
      SignalWhileRunning("trap 'echo got; exit 7' " + std::to_string(sig) +
                             "; echo ready >&2; while :; do sleep 0.02; done",
                         sig);
    });
    EXPECT_EQ(r.status, 0) << sig;
    EXPECT_EQ(r.out, "got\n") << sig;
    EXPECT_EQ(r.err, "7 -1\n") << sig;
  }
}

// As under nohup: a stop signal the caller ignored neither ends the child
// nor stops the next start.
TEST(RunnerTest, StopSignalsTheCallerIgnoredAreNotRelayed) {
  for (int sig : {SIGTERM, SIGHUP}) {
    Forked r = RunForked([sig] {
      signal(sig, SIG_IGN);
      KeepCallerIgnoredSignals();
      // The pause keeps the child alive while the signal is sent. Both children then end normally,
      // hence "0 0" and both lines of output.
      SignalWhileRunning("echo ready >&2; sleep 0.2; echo done", sig);
    });
    EXPECT_EQ(r.status, 0) << sig;
    EXPECT_EQ(r.out, "done\nnext ran\n") << sig;
    EXPECT_EQ(r.err, "0 0\n") << sig;
  }
}

}  // namespace
}  // namespace tovexec
