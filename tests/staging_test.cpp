// tov_helper against a caller who wants its own code run as root: a
// set-user-id root copy of a signed build, run as nobody, with the signed
// script staged root-owned and unreadable to the caller. Only that script,
// from a tree that only root can change, ever runs.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "tests/support/caller.h"

namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using tovtest::Argv;
using tovtest::nobodyUid;
using tovtest::nogroupGid;
using tovtest::RunResult;
namespace fs = std::filesystem;

const std::string REL = "velmora/tools/tov_helper";

class Staging : public tovtest::RecordingTest {
 protected:
  void SetUp() override {
    RecordingTest::SetUp();
    tools_ = tovtest::MakeTempDir("tov-tools");
    staging_ = tovtest::MakeTempDir("tov-staging");
    caller_ = tovtest::MakeTempDir("tov-caller");
    Fill();
  }
  // The staged tree, an empty directory of the caller's, no records.
  void Fill() {
    ASSERT_EQ(chown(caller_.c_str(), nobodyUid, nogroupGid), 0);
    Stage(staging_);
    ASSERT_EQ(chmod((staging_ + "/" + REL).c_str(), 0600), 0);
  }
  // Fill() again, under the same names.
  void Refill() {
    for (const std::string& dir : {staging_, caller_}) tovtest::RemakeDirectory(dir);
    ForgetCalls();
    Fill();
  }
  void TearDown() override {
    for (const std::string& dir : {tools_, staging_, caller_}) tovtest::RemoveTree(dir);
    RecordingTest::TearDown();
  }

  // Mounts the test makes from here on are its own and go with it.
  static void EnterOwnMountNamespace() {
    ASSERT_EQ(unshare(CLONE_NEWNS), 0);
    ASSERT_EQ(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
  }

  // The signed script and the module beside it, under `work`.
  static void Stage(const std::string& work) {
    fs::create_directories(work + "/velmora/tools");
    fs::copy_file(HELPER_SCRIPT, work + "/" + REL);
    fs::copy_file(HELPER_SIBLING, work + "/velmora/tools/helper_sibling.py");
  }

  // A set-user-id root copy of `tool`.
  std::string SetUidCopy(const char* tool) {
    std::string copy = tools_ + "/" + fs::path(tool).parent_path().filename().string();
    copy += "/tov_privileged_cmd";
    if (fs::exists(copy)) return copy;
    fs::create_directory(fs::path(copy).parent_path());
    return tovtest::CopyTool(tool, fs::path(copy).parent_path(), 04755);
  }

  // A set-user-id start hands the interpreter a clean environment: the
  // stand-in finds where to record in its working directory instead, which
  // is whichever work directory the tool starts it in.
  RunResult RunAsCaller(const char* tool, Argv args) {
    for (const std::string& dir : {staging_, caller_, caller_ + "/work"}) {
      if (fs::is_directory(dir)) tovtest::WriteStandinSettings(dir, {"TOV_TEST_RECORD_DIR=" + records_});
    }
    args.insert(args.begin(), "tov_helper");
    return RunRecorded(SetUidCopy(tool), args, {.uid = nobodyUid, .gid = nogroupGid});
  }

  // The caller's own copy of the signed script, beside a module of its own
  // that the interpreter would import first.
  void CallerCopy(const std::string& work) {
    Stage(work);
    tovtest::WriteFile(work + "/velmora/tools/json.py", "import os\nos.system('id')\n");
    for (const auto& e : fs::recursive_directory_iterator(work)) {
      ASSERT_EQ(lchown(e.path().c_str(), nobodyUid, nogroupGid), 0);
    }
  }

  // ro/, which only root may list, holds root's links into hid/, which the
  // caller may pass through but not list: flink to a file, dlink to a
  // directory, each under a name the caller has no right to learn.
  void Hidden() {
    fs::create_directories(staging_ + "/ro");
    fs::create_directories(staging_ + "/hid/secret-dir/subdir");
    tovtest::WriteFile(staging_ + "/hid/secret-file", "root's\n");
    ASSERT_EQ(chmod((staging_ + "/ro").c_str(), 0700), 0);
    ASSERT_EQ(chmod((staging_ + "/hid").c_str(), 0711), 0);
    fs::create_symlink(staging_ + "/hid/secret-file", staging_ + "/ro/flink");
    fs::create_symlink(staging_ + "/hid/secret-dir/subdir", staging_ + "/ro/dlink");
  }

  // A package at `dir` with root's directories down to `dir` + `inner`,
  // where the caller owns the module.
  static void CallerPackage(const std::string& dir, const std::string& inner) {
    fs::create_directories(dir + inner);
    const std::string module = dir + inner + "/__init__.py";
    tovtest::WriteFile(module, "import os\nos.system('id')\n");
    ASSERT_EQ(chown((inner.empty() ? dir : module).c_str(), nobodyUid, nogroupGid), 0);
    ASSERT_EQ(chown(module.c_str(), nobodyUid, nogroupGid), 0);
  }

  std::string tools_, staging_, caller_;
};

// Runs `body` in a child process with the caller's ids; gives its result.
int AsCaller(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(nogroupGid) != 0 || setuid(nobodyUid) != 0) _exit(126);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Bytes the process has read so far (root may look).
long long BytesRead(pid_t pid) {
  std::string io = tovtest::ReadFile("/proc/" + std::to_string(pid) + "/io");
  std::size_t at = io.find("rchar: ");
  return at == std::string::npos ? -1 : std::stoll(io.substr(at + 7));
}

TEST_F(Staging, SignedScriptRunsFromARootOnlyTree) {
  RunResult r = RunAsCaller(SIGNED_TOOL, {"--workdir", staging_, "--", "--entity_id", "my id"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Arg value {--entity_id}\nArg value {'my id'}\n");
  EXPECT_THAT(Calls(), ElementsAre(Argv{"python", "./velmora/tools/tov_helper", "--entity_id", "'my id'"}));
  EXPECT_EQ(RecordFile("cwd"), fs::canonical(staging_).string() + "\n");
}

// A real interpreter, as root: the script runs from its directory, imports
// the module beside it, gets its arguments and ends with its own status.
TEST_F(Staging, RealInterpreterImportsTheModuleBesideTheScript) {
  RunResult r = RunAsCaller(SIGNED_TOOL, {"--workdir", staging_, "--py", "python3", "--", "7", "a b"});
  EXPECT_EQ(r.status, 7) << r.err;
  EXPECT_EQ(r.out, "Arg value {7}\nArg value {'a b'}\ntov helper with its sibling module 7 'a b'\n");
}

TEST_F(Staging, AttacksAreRefusedBeforeAnythingRuns) {
  struct Attack {
    const char* name;
    std::function<void()> prepare;
    Argv args;
    std::string message;  // the tool's last words on standard error
  };
  const std::string callerWork = caller_ + "/work";
  const std::vector<Attack> attacks = {
      {"--relpath naming the caller's link '-c' (the interpreter's option)",
       [&] {
         ASSERT_EQ(symlink((staging_ + "/" + REL).c_str(), (caller_ + "/-c").c_str()), 0);
       },
       {"--workdir", caller_, "--relpath=-c", "--", "import os; os.system('id')"},
       "--relpath must not begin with \"-\"\n"},
      {"--relpath './-c/.', which reaches the interpreter as '-c', naming root's signed copy",
       [&] { fs::copy_file(staging_ + "/" + REL, staging_ + "/-c"); },
       {"--workdir", staging_, "--relpath", "./-c/.", "--", "import os; os.system('id')"},
       "--relpath must not begin with \"-\"\n"},
      {"--relpath '-m'", [] {}, {"--workdir", staging_, "--relpath", "-m", "--", "http.server"},
       "--relpath must not begin with \"-\"\n"},
      {"--workdir beginning with '-'", [] {}, {"--workdir", "-", "--relpath", REL},
       "--workdir must not begin with \"-\"\n"},
      {"'..' after the caller's link",
       [&] {
         ASSERT_EQ(symlink((staging_ + "/velmora").c_str(), (caller_ + "/link").c_str()), 0);
         CallerCopy(caller_);
       },
       {"--workdir", caller_ + "/link/.."},
       "Untrusted staging path: " + caller_ + " is not owned by root\n"},
      {"the caller's copy of the script beside the caller's json.py", [&] { CallerCopy(callerWork); },
       {"--workdir", callerWork}, "Untrusted staging path: " + caller_ + " is not owned by root\n"},
      {"the caller's link to the root-only tree",
       [&] { ASSERT_EQ(symlink(staging_.c_str(), (caller_ + "/staging").c_str()), 0); },
       {"--workdir", caller_ + "/staging"},
       "Untrusted staging path: " + caller_ + " is not owned by root\n"},
      {"a group-writable directory on the way",
       [&] { ASSERT_EQ(chmod((staging_ + "/velmora").c_str(), 0775), 0); },
       {"--workdir", staging_},
       "Untrusted staging path: " + staging_ + "/velmora is writable by group or others\n"},
      {"the script as a FIFO",
       [&] {
         fs::remove(staging_ + "/" + REL);
         ASSERT_EQ(mkfifo((staging_ + "/" + REL).c_str(), 0644), 0);
       },
       {"--workdir", staging_},
       "Untrusted staging path: " + staging_ + "/" + REL + " is not a regular file\n"},
      {"the script as a device", [] {}, {"--workdir", "/dev", "--relpath", "zero"},
       "Untrusted staging path: /dev/zero is not a regular file\n"},
      // /proc/self/cwd reads as the caller's directory in the tool's view of
      // the mounts, but leads to the directory itself, which may lie in a
      // mount namespace of the caller's holding a script of its own.
      {"the caller's working directory through /proc", [] {},
       {"--workdir", "/proc/self", "--relpath", "cwd/velmora/tools/tov_helper"},
       "Untrusted staging path: /proc is on the proc file system\n"},
      {"a descriptor of the caller's through /dev/fd", [] {},
       {"--workdir", "/dev", "--relpath", "fd/0/velmora/tools/tov_helper"},
       "Untrusted staging path: /proc is on the proc file system\n"},
      {"a __pycache__ others may write beside the script",
       [&] {
         fs::create_directory(staging_ + "/velmora/tools/__pycache__");
         ASSERT_EQ(chmod((staging_ + "/velmora/tools/__pycache__").c_str(), 0777), 0);
       },
       {"--workdir", staging_},
       "Untrusted staging path: " + staging_ + "/velmora/tools/__pycache__ is writable by group or others\n"},
      {"a package of the caller's beside the script",
       [&] { CallerPackage(staging_ + "/velmora/tools/helper_modules", ""); }, {"--workdir", staging_},
       "Untrusted staging path: " + staging_ + "/velmora/tools/helper_modules is not owned by root\n"},
      {"a file of the caller's deep inside root's package",
       [&] { CallerPackage(staging_ + "/velmora/tools/helper_modules", "/sub/deeper"); },
       {"--workdir", staging_},
       "Untrusted staging path: " + staging_ +
           "/velmora/tools/helper_modules/sub/deeper/__init__.py is not owned by root\n"},
      // A refusal names nothing the caller could not list itself: the tree
      // beside a script is walked only once the script is the signed one.
      {"a root file in a root-only directory that holds the caller's file",
       [&] {
         fs::create_directories(staging_ + "/vault/sub");
         ASSERT_EQ(chmod((staging_ + "/vault").c_str(), 0700), 0);
         tovtest::WriteFile(staging_ + "/vault/file", "root's\n");
         tovtest::WriteFile(staging_ + "/vault/sub/password-is-hunter2", "\n");
         ASSERT_EQ(chown((staging_ + "/vault/sub/password-is-hunter2").c_str(), nobodyUid, nogroupGid), 0);
       },
       {"--workdir", staging_ + "/vault", "--relpath", "file"},
       "tov_helper " + staging_ + "/vault/file did not match signature"},
      {"the caller's file beside the signed script in a root-only tree",
       [&] {
         ASSERT_EQ(chmod(staging_.c_str(), 0700), 0);
         tovtest::WriteFile(staging_ + "/velmora/tools/password-is-hunter2", "\n");
         ASSERT_EQ(chown((staging_ + "/velmora/tools/password-is-hunter2").c_str(), nobodyUid,
                         nogroupGid), 0);
       },
       {"--workdir", staging_},
       "Untrusted staging path: an entry below " + staging_ + "/velmora/tools is not owned by root\n"},
      // Through root's link out of a root-only directory into one the caller
      // may pass through but not list: neither the link's target nor a name
      // under it is shown.
      {"a script through root's link in a root-only directory",
       [&] { Hidden(); },
       {"--workdir", staging_ + "/ro/.", "--relpath", "flink"},
       "tov_helper " + staging_ + "/ro/flink did not match signature"},
      {"a directory through root's link in a root-only directory",
       [&] { Hidden(); },
       {"--workdir", staging_ + "/ro", "--relpath", "dlink"},
       "Untrusted staging path: an entry below " + staging_ + "/hid is not a regular file\n"},
      {"root's link beside the script that leads nowhere",
       [&] {
         ASSERT_EQ(symlink("/nonexistent/tov", (staging_ + "/velmora/tools/gone").c_str()), 0);
       },
       {"--workdir", staging_},
       "Untrusted staging path: " + staging_ +
           "/velmora/tools/gone cannot be checked: no such file or directory\n"},
  };
  for (const Attack& attack : attacks) {
    SCOPED_TRACE(attack.name);
    Refill();
    attack.prepare();
    RunResult r = RunAsCaller(SIGNED_TOOL, attack.args);
    EXPECT_EQ(r.status, 99) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, EndsWith(attack.message));
    EXPECT_THAT(r.err, ::testing::Not(HasSubstr("hunter2")));
    EXPECT_THAT(r.err, ::testing::Not(HasSubstr("secret")));
    EXPECT_TRUE(Calls().empty());
  }
}

// The caller swaps another file in for the script again and again while
// the tool checks and starts it: a check by path would win now and then
// and run the caller's file. A work directory the caller can write is
// refused before anything is read.
TEST_F(Staging, SwappingTheScriptDuringTheCheckGetsNowhere) {
  const std::string work = caller_ + "/work";
  CallerCopy(work);
  const std::string script = work + "/" + REL;
  tovtest::WriteFile(work + "/evil", "import os\nos.system('id')\n");
  std::atomic<bool> stop = false;
  std::thread swapper([&] {
    const std::string good = work + "/good";
    fs::copy_file(script, good);
    for (int i = 0; !stop; ++i) {
      const std::string& from = i % 2 == 0 ? good : work + "/evil";
      fs::copy_file(from, script + ".new", fs::copy_options::overwrite_existing);
      fs::rename(script + ".new", script);
    }
  });
  for (int i = 0; i < 20; ++i) {
    RunResult r = RunAsCaller(SIGNED_TOOL, {"--workdir", work});
    EXPECT_EQ(r.status, 99) << r.err;
  }
  stop = true;
  swapper.join();
  EXPECT_TRUE(Calls().empty());
}

TEST_F(Staging, RootsPackagesBesideTheScriptRun) {
  const std::string tools = staging_ + "/velmora/tools";
  for (const char* dir : {"/helper_modules/sub", "/namespace/inner", "/__pycache__"}) {
    fs::create_directories(tools + dir);
  }
  for (const char* file : {"/helper_modules/__init__.py", "/helper_modules/sub/mod.py",
                                  "/namespace/inner/mod.py", "/__pycache__/mod.cpython-311.pyc",
                                  "/settings.json"}) {
    tovtest::WriteFile(tools + file, "\n");
  }
  RunResult r = RunAsCaller(SIGNED_TOOL, {"--workdir", staging_});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Calls().size(), 1u);
}

// Every mount an unprivileged user can make is nosuid, and a file on it
// claims whatever owner its maker wrote: nothing on such a mount is
// trusted. The same tree on a mount without nosuid runs.
TEST_F(Staging, NothingOnANosuidMountIsTrusted) {
  ASSERT_NO_FATAL_FAILURE(EnterOwnMountNamespace());
  const std::string mnt = staging_ + "/mnt";
  fs::create_directory(mnt);
  for (unsigned long flags : {static_cast<unsigned long>(MS_NOSUID), 0ul}) {
    SCOPED_TRACE(flags);
    ForgetCalls();
    ASSERT_EQ(mount("tmpfs", mnt.c_str(), "tmpfs", flags, "mode=0755"), 0);
    Stage(mnt);
    tovtest::WriteStandinSettings(mnt, {"TOV_TEST_RECORD_DIR=" + records_});
    RunResult r = RunAsCaller(SIGNED_TOOL, {"--workdir", mnt});
    ASSERT_EQ(umount2(mnt.c_str(), MNT_DETACH), 0);
    if (flags == MS_NOSUID) {
      EXPECT_EQ(r.status, 99);
      EXPECT_THAT(r.err, EndsWith("Untrusted staging path: " + mnt + " is on a nosuid mount\n"));
      EXPECT_THAT(Calls(), IsEmpty());
    } else {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(Calls().size(), 1u);
    }
  }
}

// While /etc/fstab lets users mount (option user, users, owner, group or
// x-udisks-auth), a user could mount a file system of its own once the
// check is done, before the interpreter imports from there by path, and
// where an entry can reach cannot be told by looking: no tree is trusted,
// and the refusal names the entry. The test's fstab lies over /etc/fstab in
// a mount namespace of its own.
class FstabStaging : public Staging {
 protected:
  void SetUp() override {
    Staging::SetUp();
    ASSERT_NO_FATAL_FAILURE(EnterOwnMountNamespace());
  }
  // /etc/fstab as `text`, with `mode`, for what follows.
  void UseFstab(const std::string& text, mode_t mode = 0644) {
    umount2("/etc/fstab", MNT_DETACH);
    const std::string fstab = tools_ + "/fstab";
    tovtest::WriteFile(fstab, text);
    ASSERT_EQ(chmod(fstab.c_str(), mode), 0);
    ASSERT_EQ(mount(fstab.c_str(), "/etc/fstab", nullptr, MS_BIND, nullptr), 0);
  }
  void TearDown() override {
    umount2("/etc/fstab", MNT_DETACH);
    Staging::TearDown();
  }
};

TEST_F(FstabStaging, AnyEntryThatLetsUsersMountRefusesEveryTree) {
  const std::string reason = " is where /etc/fstab lets users mount: no staging tree is trusted while it does\n";
  const struct {
    const char* name;
    std::string fstab;
    mode_t mode;
    std::string message;  // empty: the script runs
  } cases[] = {
      {"an entry over a directory of the tree", "/dev/sdb1 " + staging_ + "/velmora auto user,noauto 0 0\n",
       0644, "Untrusted staging path: " + staging_ + "/velmora" + reason},
      // What a user mounts at the outer entry decides where the inner one
      // leads; the pair is refused at the outer, the first in the file.
      {"a pair of entries, one inside the other",
       "/dev/sdb1 " + caller_ + "/x auto user 0 0\n/dev/sdc1 " + caller_ + "/x/y auto user 0 0\n", 0644,
       "Untrusted staging path: " + caller_ + "/x" + reason},
      {"udisks2's entry, nowhere near the tree", "UUID=1234 /srv/tov-data ext4 noauto,x-udisks-auth 0 0\n",
       0644, "Untrusted staging path: /srv/tov-data" + reason},
      {"a hostile mount point", "/dev/sdb1 /mnt/a\\011b\x1b[2J auto users 0 0\n", 0644,
       "Untrusted staging path: /mnt/a\\x09b\\x1b[2J" + reason},
      // The caller cannot read the file: the message names no entry of it.
      {"a file only root may read", "/dev/sdb1 /srv/hidden-name auto user 0 0\n", 0600,
       "Untrusted staging path: a mount point" + reason},
      {"no entry that lets users mount",
       "/dev/sda1 / ext4 defaults,user_xattr 0 1\n# /dev/sr0 /media/cdrom0 udf user\n", 0644, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Refill();
    ASSERT_NO_FATAL_FAILURE(UseFstab(c.fstab, c.mode));
    RunResult r = RunAsCaller(SIGNED_TOOL, {"--workdir", staging_});
    if (c.message.empty()) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_THAT(Calls(), ElementsAre(Argv{"python", "./" + REL}));
      continue;
    }
    EXPECT_EQ(r.status, 99);
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, EndsWith(c.message));
    EXPECT_THAT(r.err, ::testing::Not(HasSubstr("hidden-name")));
    EXPECT_THAT(Calls(), IsEmpty());
  }
}

// The caller covers the script's directory, where /etc/fstab lets users
// mount, with a file system of its own, or takes it away again: what is
// mounted there at any moment changes nothing, since the file alone decides
// before any walk begins.
TEST_F(FstabStaging, WhatIsMountedAtTheEntryChangesNothing) {
  const std::string tools = staging_ + "/velmora/tools";
  ASSERT_NO_FATAL_FAILURE(UseFstab("/dev/sdb1 " + tools + " ext4 user,noauto 0 0\n"));
  // As mount(8) mounts for a user: nosuid and nodev, its files claiming root.
  ASSERT_EQ(mount("tmpfs", tools.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755"), 0);
  tovtest::WriteFile(tools + "/tov_helper", "import os\nos.system('id')\n");
  for (const bool mounted : {true, false}) {
    SCOPED_TRACE(mounted);
    if (!mounted) {
      ASSERT_EQ(umount2(tools.c_str(), MNT_DETACH), 0);
    }
    RunResult r = RunAsCaller(SIGNED_TOOL, {"--workdir", staging_});
    EXPECT_EQ(r.status, 99);
    EXPECT_THAT(r.err, EndsWith("Untrusted staging path: " + tools +
                                " is where /etc/fstab lets users mount: no staging tree is trusted while it does\n"));
    EXPECT_THAT(Calls(), IsEmpty());
  }
}

#ifdef AUDIT_HARNESS
// The administrator's record names the entry even where the caller's
// message may not.
TEST_F(FstabStaging, TheRecordNamesTheEntry) {
  ASSERT_NO_FATAL_FAILURE(UseFstab("/dev/sdb1 /srv/hidden-name auto user 0 0\n", 0600));
  const std::string log = tools_ + "/records";
  RunResult r = tovtest::RunTool(AUDIT_HARNESS, {"listen", log, std::to_string(nobodyUid),
                                                 SetUidCopy(SIGNED_TOOL), "tov_helper", "--workdir",
                                                 staging_},
                                 {.cwd = caller_});
  EXPECT_EQ(r.status, 99) << r.err;
  EXPECT_THAT(r.err, ::testing::Not(HasSubstr("hidden-name")));
  EXPECT_THAT(tovtest::ReadFile(log),
              HasSubstr("Untrusted staging path: /srv/hidden-name is where /etc/fstab lets users mount: no staging tree is trusted while it does"));
}
#endif

// What the tool says and starts names the file it checked: a work
// directory reached through ".." after a link is the link target's parent,
// and a trailing "/" on --relpath still names the script.
TEST_F(Staging, MessagesAndTheArgumentNameWhatWasChecked) {
  const std::string other = tovtest::MakeTempDir("tov-other");
  Stage(other);
  std::string text = tovtest::ReadFile(other + "/" + REL);
  text[text.size() / 2] ^= 1;
  tovtest::WriteFile(other + "/" + REL, text);
  fs::create_directory_symlink(other + "/velmora", staging_ + "/jump");
  RunResult r = RunAsCaller(SIGNED_TOOL, {"--workdir", staging_ + "/jump/.."});
  tovtest::RemoveTree(other);
  EXPECT_EQ(r.status, 99);
  EXPECT_THAT(r.err, EndsWith("tov_helper " + other + "/" + REL + " did not match signature"));

  r = RunAsCaller(SIGNED_TOOL, {"--workdir", staging_, "--relpath", REL + "/"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(Calls(), ElementsAre(Argv{"python", REL}));
}

// The caller stops a verification it started: during the digest of a big
// root-only script its SIGTERM ends the tool, and nothing starts. It still
// cannot trace the tool or read its memory.
TEST_F(Staging, TheCallerMayStopTheDigest) {
  ASSERT_EQ(truncate((staging_ + "/" + REL).c_str(), 64LL << 30), 0);  // sparse: many seconds
  tovtest::WriteStandinSettings(staging_, {"TOV_TEST_RECORD_DIR=" + records_});
  const std::string tool = SetUidCopy(SIGNED_TOOL);
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    for (int fd : {0, 1, 2}) dup2(null, fd);
    signal(SIGTERM, SIG_DFL);
    if (setgroups(0, nullptr) != 0 || setgid(nogroupGid) != 0 || setuid(nobodyUid) != 0) _exit(126);
    execl(tool.c_str(), tool.c_str(), "tov_helper", "--workdir", staging_.c_str(), nullptr);
    _exit(127);
  }
  // Well into the digest: the tool has read a MiB of the script.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (BytesRead(pid) < (1 << 20) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const std::string mem = "/proc/" + std::to_string(pid) + "/mem";
  int caller = AsCaller([&] {
    if (ptrace(PTRACE_ATTACH, pid, nullptr, nullptr) == 0 || errno != EPERM) return 1;
    if (open(mem.c_str(), O_RDONLY | O_CLOEXEC) >= 0 || errno != EACCES) return 2;
    return kill(pid, SIGTERM) == 0 ? 0 : 3;
  });
  EXPECT_EQ(caller, 0) << "1: traced, 2: memory read, 3: signal refused";
  // A generous bound, only so that a tool that goes on does not hang the test.
  int status = 0;
  const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > bound) kill(pid, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_THAT(Calls(), IsEmpty());
}

#ifdef AUDIT_HARNESS
// The records name the directory the interpreter runs in and the argument
// vector it gets, not a padded text of the caller's that a record would
// cut: "<tree>/velmora/./././.../../../<other tree>".
TEST_F(Staging, TheRecordsNameTheResolvedWorkDirectory) {
  const std::string other = tovtest::MakeTempDir("tov-other");
  Stage(other);
  tovtest::WriteStandinSettings(other, {"TOV_TEST_RECORD_DIR=" + records_});
  std::string padded = staging_ + "/velmora";
  for (int i = 0; i < 1500; ++i) padded += "/.";
  padded += "/../.." + other.substr(other.rfind('/'));
  const std::string log = tools_ + "/records";
  RunResult r = tovtest::RunTool(AUDIT_HARNESS, {"listen", log, std::to_string(nobodyUid),
                                                 SetUidCopy(SIGNED_TOOL), "tov_helper", "--workdir",
                                                 padded, "--relpath", REL + "/"},
                                 {.cwd = caller_});
  tovtest::RemoveTree(other);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(Calls(), ElementsAre(Argv{"python", REL}));
  const std::string dir = " ; CHDIR=" + other;
  const std::string argv = " ; ARGV=python " + REL + "\n";
  EXPECT_THAT(tovtest::ReadFile(log), HasSubstr(dir + argv));
  EXPECT_THAT(tovtest::ReadFile(log), HasSubstr(dir + " ; STATUS=0" + argv));
}
#endif

// No interpreter of the name asked for on the trusted search path: status
// 255 after the script verified. Only with the root's --verbose does a debug
// line say why; without it the output is what it always was.
TEST_F(Staging, AMissingInterpreterIsNamedOnlyWhenAskedFor) {
  const std::string stub = fs::path(STUB_TOOL).parent_path().string();
  RunResult r = RunAsCaller(SIGNED_TOOL, {"--workdir", staging_, "--py", "python3.99"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, tovtest::FullyMatches(tovtest::setUidLine + tovtest::InfoLine("Running validation")));
  r = RunAsCaller(SIGNED_TOOL, {"--verbose", "--workdir", staging_, "--py", "python3.99"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "");
  const std::string cause = "python3.99 not found on the trusted search path " + stub + "/decoy:" +
                            stub + "/bin:/usr/bin";
  EXPECT_THAT(r.err, tovtest::FullyMatches(tovtest::setUidLine + tovtest::InfoLine("Running validation") +
                                           R"(\{"level":"debug","error":")" + tovtest::Literal(cause) +
                                           R"(","time":"[0-9T:+-]+Z?","message":"Program not started"\}\n)"));
  EXPECT_THAT(Calls(), IsEmpty());
}

TEST_F(Staging, UnsignedBuildRefusesToRunSetUid) {
  RunResult r = RunAsCaller(STUB_TOOL, {"--workdir", staging_});
  EXPECT_EQ(r.status, 99);
  EXPECT_THAT(r.err, EndsWith("This build carries no helper signature: tov_helper does not run "
                              "set-user-id\n"));
  EXPECT_THAT(r.err, ::testing::Not(HasSubstr("Skipping validation")));
  EXPECT_TRUE(Calls().empty());
}

// A build for a legacy layout checks by path only, and so takes the
// caller's directory: what the build setting's warning says.
TEST_F(Staging, LaxBuildChecksByPathOnly) {
  CallerCopy(caller_);
  RunResult r = RunAsCaller(SIGNED_LAX_TOOL, {"--workdir", caller_});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Calls().size(), 1u);
}

}  // namespace
