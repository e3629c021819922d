// The walk on a table of staging layouts, built under the temporary
// directory by root (the tests run as root) with the owners and modes each
// case needs.
#include "staging/staged_script.h"

#include "staging/tree_beside.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace staging {
namespace {

namespace fs = std::filesystem;

constexpr uid_t NOBODY = 65534;
constexpr char SCRIPT[] = "print('signed')\n";

// Mount and NosuidMount: a directory that is the root of a fresh tmpfs,
// mounted with or without nosuid.
enum class Kind { Dir, File, Link, Fifo, Mount, NosuidMount };

bool HoldsEntries(Kind kind) { return kind == Kind::Dir || kind == Kind::Mount || kind == Kind::NosuidMount; }

struct Entry {
  std::string path;  // relative to the layout's base directory
  Kind kind;
  mode_t mode = 0;   // Dir, File, Fifo
  uid_t owner = 0;
  std::string target{};  // Link: "{base}" stands for the base directory
};

// The default staging tree: root's, 0755 directories and a 0644 script.
std::vector<Entry> DefaultTree(const std::string& work = "work") {
  return {{work, Kind::Dir, 0755},
          {work + "/velmora", Kind::Dir, 0755},
          {work + "/velmora/tools", Kind::Dir, 0755},
          {work + "/velmora/tools/tov_helper", Kind::File, 0644}};
}

// The tree with each change replacing the entry of its path, or added at the
// end. An entry that is no longer a directory takes what lay beneath it.
std::vector<Entry> With(std::vector<Entry> tree, std::initializer_list<Entry> changes) {
  for (const Entry& change : changes) {
    if (!HoldsEntries(change.kind)) {
      std::erase_if(tree, [&](const Entry& e) { return e.path.starts_with(change.path + "/"); });
    }
    bool replaced = false;
    for (Entry& e : tree) {
      if (e.path == change.path) {
        e = change;
        replaced = true;
      }
    }
    if (!replaced) tree.push_back(change);
  }
  return tree;
}

// `count` root-owned files beside the script.
std::vector<Entry> ManyFiles(int count) {
  std::vector<Entry> files;
  for (int i = 0; i < count; ++i) {
    files.push_back({"work/velmora/tools/m" + std::to_string(i) + ".py", Kind::File, 0644});
  }
  return files;
}

// Directories nested `depth` deep beside the script; gives the deepest.
std::string Nest(std::vector<Entry>* tree, int depth) {
  std::string path = "work/velmora/tools";
  for (int i = 0; i < depth; ++i) {
    path += "/d";
    tree->push_back({path, Kind::Dir, 0755});
  }
  return path;
}

class StagedScriptTest : public ::testing::Test {
 protected:
  // The tmpfs mounts the cases make live in a mount namespace of the test's.
  static void SetUpTestSuite() {
    ASSERT_EQ(unshare(CLONE_NEWNS), 0);
    ASSERT_EQ(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
  }
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "tov-staging.XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    base_ = tmpl;
    ASSERT_EQ(chmod(base_.c_str(), 0755), 0);
  }
  void TearDown() override {
    for (auto at = mounts_.rbegin(); at != mounts_.rend(); ++at) umount2(at->c_str(), MNT_DETACH);
    mounts_.clear();
    std::error_code ec;
    fs::remove_all(base_, ec);
  }

  std::string Expand(const std::string& text) const {
    std::string out = text;
    for (std::size_t at; (at = out.find("{base}")) != std::string::npos;) {
      out.replace(at, 6, base_);
    }
    return out;
  }

  void Build(const std::vector<Entry>& tree) {
    for (const Entry& e : tree) {
      std::string path = base_ + "/" + e.path;
      switch (e.kind) {
        case Kind::Dir:
          fs::create_directories(path);
          break;
        case Kind::Mount:
        case Kind::NosuidMount:
          fs::create_directories(path);
          ASSERT_EQ(mount("tmpfs", path.c_str(), "tmpfs", e.kind == Kind::Mount ? 0 : MS_NOSUID,
                          nullptr), 0) << path;
          mounts_.push_back(path);
          break;
        case Kind::File:
          std::ofstream(path) << SCRIPT;
          break;
        case Kind::Fifo:
          ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
          break;
        case Kind::Link:
          fs::create_symlink(Expand(e.target), path);
          break;
      }
      ASSERT_EQ(lchown(path.c_str(), e.owner, 0), 0) << path;
      if (e.kind != Kind::Link) {
        ASSERT_EQ(chmod(path.c_str(), e.mode), 0) << path;
      }
    }
  }

  static std::string Mountinfo() {
    std::ifstream in("/proc/self/mountinfo");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // The tool's order: where users may mount, read from `fstab` first; the
  // path to the script; then the tree beside it.
  static bool Open(const std::string& workDir, std::string_view relPath, StagedScript* staged,
                   Refusal* why, const std::string& fstab = "") {
    std::string text;
    int errnum = 0;
    if (!fstab.empty() && !ReadFstab(fstab.c_str(), &text, &errnum)) {
      why->errnum = errnum;
      return false;
    }
    const UserMounts userMounts = UserMounts::Resolve(UserMountPointsOf(text), Mountinfo());
    return OpenStagedScript(workDir, relPath, userMounts, staged, why) &&
           TreeBesideIsRoots(*staged, userMounts, why);
  }

  std::string base_;
  std::vector<std::string> mounts_;
};

struct Case {
  const char* name;
  std::vector<Entry> tree;
  std::string workDir;  // "{base}" expands; relative ones are taken from {base}
  std::string relPath;
  // Expected: success (neither set), a system error, or a refusal.
  int errnum = 0;
  std::string refusedPath{};  // "{base}" expands
  std::string reason{};
  std::string fstab{};  // the fstab the walk reads; "{base}" expands
};

TEST_F(StagedScriptTest, Layouts) {
  const std::string defaultRel = "./velmora/tools/tov_helper";
  std::vector<Case> cases = {
      {"default layout", DefaultTree(), "{base}/work", defaultRel},
      {"script readable by root only",
       With(DefaultTree(), {{"work/velmora/tools/tov_helper", Kind::File, 0600}}), "{base}/work",
       defaultRel},
      {"relative work directory", DefaultTree(), "work", defaultRel},
      {"trailing slashes and dots", DefaultTree(), "{base}/./work/", "velmora//tools/./tov_helper"},
      {"group-writable directory in the middle",
       With(DefaultTree(), {{"work/velmora", Kind::Dir, 0775}}), "{base}/work", defaultRel, 0,
       "{base}/work/velmora", "is writable by group or others"},
      {"work directory owned by the caller", With(DefaultTree(), {{"work", Kind::Dir, 0755, NOBODY}}),
       "{base}/work", defaultRel, 0, "{base}/work", "is not owned by root"},
      {"sticky world-writable work directory",
       With(DefaultTree(), {{"work", Kind::Dir, 01777}}), "{base}/work", defaultRel, 0,
       "{base}/work", "is writable by group or others"},
      {"script beside others' files in a sticky directory",
       With(DefaultTree(), {{"work/velmora/tools", Kind::Dir, 01777}}), "{base}/work", defaultRel,
       0, "{base}/work/velmora/tools", "is writable by group or others"},
      {"sticky directory passed through to a root-owned element",
       With(DefaultTree(), {{"work/velmora", Kind::Dir, 01777}}), "{base}/work", defaultRel},
      {"sticky directory passed through to the caller's element",
       With(DefaultTree(), {{"work/velmora", Kind::Dir, 01777},
                            {"work/velmora/tools", Kind::Dir, 0755, NOBODY}}),
       "{base}/work", defaultRel, 0, "{base}/work/velmora/tools", "is not owned by root"},
      {"script owned by the caller",
       With(DefaultTree(), {{"work/velmora/tools/tov_helper", Kind::File, 0644, NOBODY}}),
       "{base}/work", defaultRel, 0, "{base}/work/velmora/tools/tov_helper", "is not owned by root"},
      {"group-writable script",
       With(DefaultTree(), {{"work/velmora/tools/tov_helper", Kind::File, 0664}}), "{base}/work",
       defaultRel, 0, "{base}/work/velmora/tools/tov_helper", "is writable by group or others"},
      {"script is a directory",
       With(DefaultTree(), {{"work/velmora/tools/tov_helper", Kind::Dir, 0755}}), "{base}/work",
       defaultRel, 0, "{base}/work/velmora/tools/tov_helper", "is not a regular file"},
      {"script is a FIFO",
       With(DefaultTree(), {{"work/velmora/tools/tov_helper", Kind::Fifo, 0644}}), "{base}/work",
       defaultRel, 0, "{base}/work/velmora/tools/tov_helper", "is not a regular file"},
      {"script is a device", {}, "/dev", "zero", 0, "/dev/zero", "is not a regular file"},
      {"root's link to the script's directory",
       With(DefaultTree(), {{"work/velmora/tools", Kind::Link, 0, 0, "{base}/real"},
                            {"real", Kind::Dir, 0755},
                            {"real/tov_helper", Kind::File, 0644}}),
       "{base}/work", defaultRel},
      {"root's relative link to the script",
       With(DefaultTree(), {{"work/velmora/tools/tov_helper", Kind::Link, 0, 0, "../../../real"},
                            {"real", Kind::File, 0644}}),
       "{base}/work", defaultRel},
      {"the caller's link in root's directory",
       With(DefaultTree(), {{"work/velmora/tools", Kind::Link, 0, NOBODY, "{base}/real"},
                            {"real", Kind::Dir, 0755},
                            {"real/tov_helper", Kind::File, 0644}}),
       "{base}/work", defaultRel, 0, "{base}/work/velmora/tools",
       "is a symbolic link not owned by root"},
      {"link that leaves for the caller's directory",
       With(DefaultTree(), {{"work/velmora/tools", Kind::Link, 0, 0, "{base}/caller"},
                            {"caller", Kind::Dir, 0755, NOBODY},
                            {"caller/tov_helper", Kind::File, 0644}}),
       "{base}/work", defaultRel, 0, "{base}/caller", "is not owned by root"},
      {"link loop", With(DefaultTree(), {{"work/loop", Kind::Link, 0, 0, "loop"}}), "{base}/work",
       "loop/tov_helper", ELOOP, "{base}/work/loop/tov_helper"},
      {"missing work directory", DefaultTree(), "{base}/missing", defaultRel, ENOENT,
       "{base}/missing/velmora/tools/tov_helper"},
      {"missing script", DefaultTree(), "{base}/work", "velmora/tools/other", ENOENT,
       "{base}/work/velmora/tools/other"},
      {"a file where a directory should be", DefaultTree(), "{base}/work",
       "velmora/tools/tov_helper/x", ENOTDIR, "{base}/work/velmora/tools/tov_helper/x"},
      {"missing script named through '..' after root's link",
       With(DefaultTree("elsewhere/work"), {{"elsewhere", Kind::Dir, 0755},
                                            {"link", Kind::Link, 0, 0, "{base}/elsewhere/work"}}),
       "{base}/link/../work", "velmora/tools/other", ENOENT,
       "{base}/elsewhere/work/velmora/tools/other"},
      // Mounts: a user's mount is nosuid and holds whatever owners its maker wrote.
      {"work directory on a nosuid mount", With(DefaultTree(), {{"work", Kind::NosuidMount, 0755}}),
       "{base}/work", defaultRel, 0, "{base}/work", "is on a nosuid mount"},
      {"the same tree on a mount without nosuid", With(DefaultTree(), {{"work", Kind::Mount, 0755}}),
       "{base}/work", defaultRel},
      {"a nosuid mount on the way", With(DefaultTree("mnt/work"), {{"mnt", Kind::NosuidMount, 0755}}),
       "{base}/mnt/work", defaultRel, 0, "{base}/mnt", "is on a nosuid mount"},
      {"a package on a nosuid mount beside the script",
       With(DefaultTree(), {{"work/velmora/tools/pkg", Kind::NosuidMount, 0755},
                            {"work/velmora/tools/pkg/__init__.py", Kind::File, 0644}}),
       "{base}/work", defaultRel, 0, "{base}/work/velmora/tools/pkg", "is on a nosuid mount"},
      // Everything beside the script, at any depth.
      {"root's packages, namespace packages, compiled and extension modules",
       With(DefaultTree(), {{"work/velmora/tools/pkg", Kind::Dir, 0755},
                            {"work/velmora/tools/pkg/__init__.py", Kind::File, 0644},
                            {"work/velmora/tools/ns/sub", Kind::Dir, 0755},
                            {"work/velmora/tools/ns/sub/mod.py", Kind::File, 0600},
                            {"work/velmora/tools/__pycache__", Kind::Dir, 0755},
                            {"work/velmora/tools/__pycache__/mod.cpython-311.pyc", Kind::File, 0644},
                            {"work/velmora/tools/ext.so", Kind::File, 0755}}),
       "{base}/work", defaultRel},
      {"a package of the caller's beside the script",
       With(DefaultTree(), {{"work/velmora/tools/pkg", Kind::Dir, 0755, NOBODY},
                            {"work/velmora/tools/pkg/__init__.py", Kind::File, 0644, NOBODY}}),
       "{base}/work", defaultRel, 0, "{base}/work/velmora/tools/pkg", "is not owned by root"},
      {"a file of the caller's deep inside root's package",
       With(DefaultTree(), {{"work/velmora/tools/pkg/a/b", Kind::Dir, 0755},
                            {"work/velmora/tools/pkg/a/b/mod.py", Kind::File, 0644, NOBODY}}),
       "{base}/work", defaultRel, 0, "{base}/work/velmora/tools/pkg/a/b/mod.py",
       "is not owned by root"},
      {"a group-writable data file beside the script",
       With(DefaultTree(), {{"work/velmora/tools/settings.json", Kind::File, 0664}}), "{base}/work",
       defaultRel, 0, "{base}/work/velmora/tools/settings.json", "is writable by group or others"},
      {"a group-writable directory deep in a package",
       With(DefaultTree(), {{"work/velmora/tools/pkg/sub", Kind::Dir, 0775}}), "{base}/work",
       defaultRel, 0, "{base}/work/velmora/tools/pkg/sub", "is writable by group or others"},
      {"root's link to a module elsewhere",
       With(DefaultTree(), {{"work/velmora/tools/mod.py", Kind::Link, 0, 0, "{base}/lib/mod.py"},
                            {"lib", Kind::Dir, 0755},
                            {"lib/mod.py", Kind::File, 0644}}),
       "{base}/work", defaultRel},
      {"root's link to a module of the caller's",
       With(DefaultTree(), {{"work/velmora/tools/mod.py", Kind::Link, 0, 0, "{base}/lib/mod.py"},
                            {"lib", Kind::Dir, 0755},
                            {"lib/mod.py", Kind::File, 0644, NOBODY}}),
       "{base}/work", defaultRel, 0, "{base}/lib/mod.py", "is not owned by root"},
      {"root's link to a package in the caller's directory",
       With(DefaultTree(), {{"work/velmora/tools/pkg", Kind::Link, 0, 0, "../../../caller/pkg"},
                            {"caller/pkg", Kind::Dir, 0755},
                            {"caller", Kind::Dir, 0755, NOBODY}}),
       "{base}/work", defaultRel, 0, "{base}/caller", "is not owned by root"},
      {"root's link to a package holding the caller's file",
       With(DefaultTree(), {{"work/velmora/tools/pkg", Kind::Link, 0, 0, "{base}/lib/pkg"},
                            {"lib/pkg", Kind::Dir, 0755},
                            {"lib/pkg/mod.py", Kind::File, 0644, NOBODY}}),
       "{base}/work", defaultRel, 0, "{base}/lib/pkg/mod.py", "is not owned by root"},
      {"the caller's link beside the script",
       With(DefaultTree(), {{"work/velmora/tools/mod.py", Kind::Link, 0, NOBODY, "{base}/lib/mod.py"},
                            {"lib", Kind::Dir, 0755},
                            {"lib/mod.py", Kind::File, 0644}}),
       "{base}/work", defaultRel, 0, "{base}/work/velmora/tools/mod.py", "is not owned by root"},
      {"root's link back to the script's directory",
       With(DefaultTree(), {{"work/velmora/tools/again", Kind::Link, 0, 0, "."}}), "{base}/work",
       defaultRel},
      {"root's link into /proc beside the script",
       With(DefaultTree(), {{"work/velmora/tools/cwd", Kind::Link, 0, 0, "/proc/self/cwd"}}),
       "{base}/work", defaultRel, 0, "/proc", "is on the proc file system"},
      {"a work directory on /proc", DefaultTree(), "/proc/self/cwd", defaultRel, 0, "/proc",
       "is on the proc file system"},
      {"a link into /proc on the way",
       With(DefaultTree(), {{"work/velmora", Kind::Link, 0, 0, "/proc/self/cwd"}}), "{base}/work",
       defaultRel, 0, "/proc", "is on the proc file system"},
      {"a __pycache__ others may write beside the script",
       With(DefaultTree(), {{"work/velmora/tools/__pycache__", Kind::Dir, 0777}}), "{base}/work",
       defaultRel, 0, "{base}/work/velmora/tools/__pycache__", "is writable by group or others"},
      {"a __pycache__ of the caller's beside the script",
       With(DefaultTree(), {{"work/velmora/tools/__pycache__", Kind::Dir, 0755, NOBODY}}),
       "{base}/work", defaultRel, 0, "{base}/work/velmora/tools/__pycache__", "is not owned by root"},
      {"root's __pycache__ beside the script",
       With(DefaultTree(), {{"work/velmora/tools/__pycache__", Kind::Dir, 0755}}), "{base}/work",
       defaultRel},
      // Where /etc/fstab lets users mount, the caller could mount its own
      // file system after the check.
      {"the work directory is where users may mount", DefaultTree(), "{base}/work", defaultRel, 0,
       "{base}/work", "is a mount point its users may mount on",
       "/dev/sdb1 {base}/work auto user,noauto 0 0\n"},
      {"a directory on the way is", DefaultTree(), "{base}/work", defaultRel, 0, "{base}",
       "is a mount point its users may mount on", "LABEL=x\t{base}\tvfat\tnoauto,users\n"},
      {"the script's directory is", DefaultTree(), "{base}/work", defaultRel, 0,
       "{base}/work/velmora/tools", "is a mount point its users may mount on",
       "/dev/sr0 {base}/work/velmora/tools iso9660 ro,owner 0 0\n"},
      {"a directory deep in the tree beside the script is",
       With(DefaultTree(), {{"work/velmora/tools/pkg/sub", Kind::Dir, 0755}}), "{base}/work",
       defaultRel, 0, "{base}/work/velmora/tools/pkg/sub", "is a mount point its users may mount on",
       "/dev/sdc1 {base}/work/velmora/tools/pkg/sub auto group 0 0\n"},
      {"a directory that root's link beside the script leads to is",
       With(DefaultTree(), {{"work/velmora/tools/pkg", Kind::Link, 0, 0, "{base}/lib/pkg"},
                            {"lib/pkg", Kind::Dir, 0755}}),
       "{base}/work", defaultRel, 0, "{base}/lib/pkg", "is a mount point its users may mount on",
       "/dev/sdc1 {base}/lib/pkg auto user 0 0\n"},
      // In a directory a user owns, the user may turn the mount point into a
      // link to anywhere, and mount(8) follows it: nothing is trusted then.
      {"a mount point on a path its user may change",
       With(DefaultTree(), {{"home", Kind::Dir, 0755, NOBODY}, {"home/usb", Kind::Dir, 0755, NOBODY}}),
       "{base}/work", defaultRel, 0, "{base}/home/usb",
       "is where users may mount, on a path users may change", "/dev/sdb1 {base}/home/usb auto user 0 0\n"},
      {"entries users may not mount, and comments", DefaultTree(), "{base}/work", defaultRel, 0, "",
       "",
       "/dev/sda1 {base}/work ext4 defaults,user_xattr 0 1\n"
       "# /dev/sdb1 {base}/work auto user 0 0\n"},
      {"'..' after the caller's link is refused at the caller's directory",
       With(DefaultTree("caller/work"), {{"caller", Kind::Dir, 0755, NOBODY},
                                         {"caller/link", Kind::Link, 0, NOBODY, "{base}/elsewhere/x"},
                                         {"elsewhere", Kind::Dir, 0755},
                                         {"elsewhere/x", Kind::Dir, 0755}}),
       "{base}/caller/link/..", defaultRel, 0, "{base}/caller", "is not owned by root"},
  };
  std::vector<Case> bounded = {
      {"16 directories deep beside the script", DefaultTree(), "{base}/work", defaultRel},
      {"17 directories deep beside the script", DefaultTree(), "{base}/work", defaultRel, 0, "",
       "lies more than 16 directories below the script's directory"},
      {"10000 entries beside the script", DefaultTree(), "{base}/work", defaultRel},
      {"10001 entries beside the script", DefaultTree(), "{base}/work", defaultRel, 0,
       "{base}/work/velmora/tools", "holds more than 10000 entries in the tree beside the script"},
  };
  Nest(&bounded[0].tree, 16);
  bounded[1].refusedPath = "{base}/" + Nest(&bounded[1].tree, 17);
  // The script is an entry of its directory too.
  for (const Entry& e : ManyFiles(9999)) bounded[2].tree.push_back(e);
  for (const Entry& e : ManyFiles(10000)) bounded[3].tree.push_back(e);
  cases.insert(cases.end(), bounded.begin(), bounded.end());
  std::set<std::string> given;  // the reasons the walk gave
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Build(c.tree);
    if (HasFailure()) return;
    const std::string fstab = base_ + "/fstab";
    if (!c.fstab.empty()) std::ofstream(fstab) << Expand(c.fstab);
    std::string workDir = Expand(c.workDir);
    std::string oldCwd = fs::current_path();
    fs::current_path(base_);
    StagedScript staged;
    Refusal why;
    bool ok = Open(workDir, c.relPath, &staged, &why, c.fstab.empty() ? "" : fstab);
    fs::current_path(oldCwd);
    if (c.errnum == 0 && c.reason.empty()) {
      ASSERT_TRUE(ok) << why.errnum << " " << why.path << " " << why.reason;
      char buffer[64] = {};
      ASSERT_EQ(read(staged.script.get(), buffer, sizeof buffer), sizeof SCRIPT - 1);
      EXPECT_STREQ(buffer, SCRIPT);
      struct stat dirSt, expected;
      ASSERT_EQ(fstat(staged.dir.get(), &dirSt), 0);
      ASSERT_EQ(stat((base_ + "/work").c_str(), &expected), 0);
      EXPECT_EQ(dirSt.st_ino, expected.st_ino);
    } else {
      ASSERT_FALSE(ok);
      EXPECT_EQ(why.errnum, c.errnum);
      EXPECT_EQ(why.path, Expand(c.refusedPath));
      EXPECT_EQ(why.reason, c.reason);
      given.insert(why.reason);
    }
  }
  // The walk gives every reason of the table, and none that is not there:
  // the manual page lists the table. Two reasons need a file swapped in the
  // middle of the walk, a race no layout holds, and those for removable
  // media and for a mount made since the walk began a path under /media
  // and a table of mounts without it (user_mounts_test has both).
  given.erase("");
  std::set<std::string> table;
  for (const std::string& text : AllReasonTexts()) table.insert(text);
  for (const std::string& text : given) EXPECT_TRUE(table.contains(text)) << text;
  for (const Reason r : {Reason::Replaced, Reason::NotWhatThePathLeadsTo, Reason::RemovableMedia,
                         Reason::UnplacedMount}) {
    given.insert(ReasonText(r));
  }
  EXPECT_EQ(given, table);
}

// The kernel resolves "x/.." physically: from the target of x, not from
// the directory that holds x. So does the walk, and the directory it gives
// is the one the interpreter will run in.
TEST_F(StagedScriptTest, DotDotAfterALinkIsThePhysicalParent) {
  Build(With(DefaultTree("elsewhere/work"), {{"elsewhere", Kind::Dir, 0755},
                                             {"link", Kind::Link, 0, 0, "{base}/elsewhere/work"}}));
  StagedScript staged;
  Refusal why;
  ASSERT_TRUE(Open(base_ + "/link/../work", "velmora/tools/tov_helper", &staged, &why))
      << why.path << " " << why.reason;
  struct stat dirSt, expected;
  ASSERT_EQ(fstat(staged.dir.get(), &dirSt), 0);
  ASSERT_EQ(stat((base_ + "/elsewhere/work").c_str(), &expected), 0);
  EXPECT_EQ(dirSt.st_ino, expected.st_ino);
  EXPECT_EQ(staged.dirPath, base_ + "/elsewhere/work");
  EXPECT_EQ(staged.scriptPath, base_ + "/elsewhere/work/velmora/tools/tov_helper");
}

// The rule is decided by path: a tree where users may mount is refused
// whatever is mounted there while the walk looks. The caller mounts its own
// file system at the mount point before the tool reads the fstab, and
// unmounts it before the walk comes by; it would mount it again once the
// script was verified.
TEST_F(StagedScriptTest, WhereUsersMayMountIsRefusedWhateverIsMountedThere) {
  Build(With(DefaultTree(), {{"work/velmora/tools", Kind::NosuidMount, 0755}}));
  const std::string tools = base_ + "/work/velmora/tools";
  const UserMounts userMounts =
      UserMounts::Resolve(UserMountPointsOf("/dev/sdb1 " + tools + " ext4 user,noauto 0 0\n"), Mountinfo());
  ASSERT_EQ(umount2(tools.c_str(), MNT_DETACH), 0);
  mounts_.clear();
  Build({{"work/velmora/tools/tov_helper", Kind::File, 0644}});
  StagedScript staged;
  Refusal why;
  EXPECT_FALSE(OpenStagedScript(base_ + "/work", "velmora/tools/tov_helper", userMounts, &staged, &why));
  EXPECT_EQ(why.path, tools);
  EXPECT_EQ(why.reason, "is a mount point its users may mount on");
}

// A bind mount gives a directory a second path; where the two share their
// mounts, a user's mount at the fstab's path shows at the other too. The
// directory is refused by whichever path the walk reaches it: through a
// bind of a directory above it, through a bind of the mount point itself
// (or a bind of that bind), and where the fstab names the bind and the walk
// takes the original.
TEST_F(StagedScriptTest, ASecondPathToWhereUsersMayMountIsRefusedToo) {
  Build(DefaultTree("real/work"));
  const std::string real = base_ + "/real", tools = real + "/work/velmora/tools";
  for (const char* dir : {"/above", "/self", "/selfself"}) fs::create_directory(base_ + dir);
  const std::pair<std::string, std::string> binds[] = {
      {real, base_ + "/above"}, {tools, base_ + "/self"}, {base_ + "/self", base_ + "/selfself"}};
  for (const auto& [from, to] : binds) {
    ASSERT_EQ(mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr), 0) << to;
    mounts_.push_back(to);
  }
  const struct {
    std::string fstabPoint;
    std::string workDir;
    std::string relPath;
    std::string refused;
  } cases[] = {
      {tools, base_ + "/above/work", "velmora/tools/tov_helper", base_ + "/above/work/velmora/tools"},
      {tools, base_ + "/self", "tov_helper", base_ + "/self"},
      {tools, base_ + "/selfself", "tov_helper", base_ + "/selfself"},
      {base_ + "/self", real + "/work", "velmora/tools/tov_helper", tools},
      {"tools", base_ + "/self", "tov_helper", base_ + "/self"},  // relative: wherever the user stands
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fstabPoint + " " + c.workDir);
    const UserMounts userMounts = UserMounts::Resolve(
        UserMountPointsOf("/dev/sdb1 " + c.fstabPoint + " auto user,noauto 0 0\n"), Mountinfo());
    StagedScript staged;
    Refusal why;
    EXPECT_FALSE(OpenStagedScript(c.workDir, c.relPath, userMounts, &staged, &why));
    EXPECT_EQ(why.path, c.refused);
    EXPECT_EQ(why.reason, "is a mount point its users may mount on");
  }
  // And in the tree beside the script: a root link there to a bind of a
  // package directory where users may mount.
  fs::create_directories(real + "/pub");
  fs::create_directory(base_ + "/pubalias");
  ASSERT_EQ(mount((real + "/pub").c_str(), (base_ + "/pubalias").c_str(), nullptr, MS_BIND, nullptr), 0);
  mounts_.push_back(base_ + "/pubalias");
  fs::create_symlink(base_ + "/pubalias", tools + "/pkg");
  const UserMounts pub = UserMounts::Resolve(
      UserMountPointsOf("/dev/sdb1 " + real + "/pub auto user,noauto 0 0\n"), Mountinfo());
  StagedScript staged;
  Refusal why;
  ASSERT_TRUE(OpenStagedScript(real + "/work", "velmora/tools/tov_helper", pub, &staged, &why))
      << why.path << " " << why.reason;
  EXPECT_FALSE(TreeBesideIsRoots(staged, pub, &why));
  EXPECT_EQ(why.path, base_ + "/pubalias");
  EXPECT_EQ(why.reason, "is a mount point its users may mount on");
}

// The script is opened before the tree beside it is walked, so that the
// tree can wait until the script is known to be the signed one; an entry of
// the tree that cannot be checked is named itself.
TEST_F(StagedScriptTest, TheTreeBesideIsWalkedApart) {
  Build(With(DefaultTree(), {{"work/velmora/tools/secret-name", Kind::File, 0644, NOBODY},
                             {"work/velmora/tools/gone", Kind::Link, 0, 0, "{base}/nowhere"}}));
  StagedScript staged;
  Refusal why;
  const UserMounts none = UserMounts::Resolve({});
  ASSERT_TRUE(OpenStagedScript(base_ + "/work", "velmora/tools/tov_helper", none, &staged, &why))
      << why.path << " " << why.reason;
  EXPECT_FALSE(TreeBesideIsRoots(staged, none, &why));
  if (why.errnum != 0) {
    EXPECT_EQ(why.errnum, ENOENT);
    EXPECT_EQ(why.path, base_ + "/work/velmora/tools/gone");
  } else {
    EXPECT_EQ(why.path, base_ + "/work/velmora/tools/secret-name");
  }
  fs::remove(base_ + "/work/velmora/tools/secret-name");
  why = {};
  EXPECT_FALSE(TreeBesideIsRoots(staged, none, &why));
  EXPECT_EQ(why.errnum, ENOENT);
  EXPECT_EQ(why.path, base_ + "/work/velmora/tools/gone");
  EXPECT_EQ(why.reason, "");
}

// Nothing blocks on a FIFO: it is refused before it is opened for reading.
TEST_F(StagedScriptTest, FifoIsNeverOpenedForReading) {
  Build(With(DefaultTree(), {{"work/velmora/tools/tov_helper", Kind::Fifo, 0644}}));
  StagedScript staged;
  Refusal why;
  EXPECT_FALSE(Open(base_ + "/work", "velmora/tools/tov_helper", &staged, &why));
  EXPECT_EQ(why.reason, "is not a regular file");
}

}  // namespace
}  // namespace staging
