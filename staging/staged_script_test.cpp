// The walk on a table of staging layouts, built under the temporary
// directory by root (the tests run as root) with the owners and modes each
// case needs.
#include "staging/staged_script.h"

#include "staging/fstab.h"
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

  // The tool's order: `fstab` first, whether it lets users mount; the path
  // to the script; then the tree beside it.
  static bool Open(const std::string& workDir, std::string_view relPath, StagedScript* staged,
                   Refusal* why, const std::string& fstab = "") {
    FstabText text;
    int errnum = 0;
    if (!fstab.empty() && !ReadFstab(fstab.c_str(), &text, &errnum)) return Fail(errnum, why);
    return LetsNoUserMount(text.text, why) && OpenStagedScript(workDir, relPath, staged, why) &&
           TreeBesideIsRoots(*staged, why);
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
      // file system after the check, and where one entry can reach cannot
      // be told by looking: every tree is refused, at the entry's mount
      // point, as the file writes it.
      {"the work directory is where users may mount", DefaultTree(), "{base}/work", defaultRel, 0,
       "{base}/work", "is where /etc/fstab lets users mount: no staging tree is trusted while it does",
       "/dev/sdb1 {base}/work auto user,noauto 0 0\n"},
      {"a directory on the way is", DefaultTree(), "{base}/work", defaultRel, 0, "{base}",
       "is where /etc/fstab lets users mount: no staging tree is trusted while it does", "LABEL=x\t{base}\tvfat\tnoauto,users\n"},
      {"the script's directory is", DefaultTree(), "{base}/work", defaultRel, 0,
       "{base}/work/velmora/tools", "is where /etc/fstab lets users mount: no staging tree is trusted while it does",
       "/dev/sr0 {base}/work/velmora/tools iso9660 ro,owner 0 0\n"},
      {"a directory deep in the tree beside the script is",
       With(DefaultTree(), {{"work/velmora/tools/pkg/sub", Kind::Dir, 0755}}), "{base}/work",
       defaultRel, 0, "{base}/work/velmora/tools/pkg/sub", "is where /etc/fstab lets users mount: no staging tree is trusted while it does",
       "/dev/sdc1 {base}/work/velmora/tools/pkg/sub auto group 0 0\n"},
      {"a directory that root's link beside the script leads to is",
       With(DefaultTree(), {{"work/velmora/tools/pkg", Kind::Link, 0, 0, "{base}/lib/pkg"},
                            {"lib/pkg", Kind::Dir, 0755}}),
       "{base}/work", defaultRel, 0, "{base}/lib/pkg", "is where /etc/fstab lets users mount: no staging tree is trusted while it does",
       "/dev/sdc1 {base}/lib/pkg auto user 0 0\n"},
      // In a directory a user owns, the user may turn the mount point into a
      // link to anywhere, and mount(8) follows it.
      {"a mount point on a path its user may change",
       With(DefaultTree(), {{"home", Kind::Dir, 0755, NOBODY}, {"home/usb", Kind::Dir, 0755, NOBODY}}),
       "{base}/work", defaultRel, 0, "{base}/home/usb", "is where /etc/fstab lets users mount: no staging tree is trusted while it does",
       "/dev/sdb1 {base}/home/usb auto user 0 0\n"},
      // What a user mounts at the outer entry decides where the inner one
      // leads.
      {"a pair of entries, one inside the other", DefaultTree(), "{base}/work", defaultRel, 0,
       "{base}/x", "is where /etc/fstab lets users mount: no staging tree is trusted while it does",
       "/dev/sdb1 {base}/x auto user 0 0\n/dev/sdc1 {base}/x/y auto user 0 0\n"},
      {"an entry for udisks2, nowhere near the tree", DefaultTree(), "{base}/work", defaultRel, 0,
       "/srv/data", "is where /etc/fstab lets users mount: no staging tree is trusted while it does",
       "UUID=1234 /srv/data ext4 noauto,x-udisks-auth 0 0\n"},
      // Relative: mount(8) takes it from the user's own directory.
      {"a relative entry", DefaultTree(), "{base}/work", defaultRel, 0, "usb",
       "is where /etc/fstab lets users mount: no staging tree is trusted while it does", "/dev/sdb1 usb auto user 0 0\n"},
      // Fields end only at a blank or a tab, as mount(8) reads them.
      {"white space that shifts no field", DefaultTree(), "{base}/work", defaultRel, 0,
       "{base}/w\r\v\fork", "is where /etc/fstab lets users mount: no staging tree is trusted while it does",
       "/dev/sdb1 {base}/w\r\v\fork auto\vext4 user 0 0\n"},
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
  // The checks give every reason of the table, and none that is not there:
  // the manual page lists the table. Two reasons need a file swapped in the
  // middle of the walk, a race no layout holds, and the one for removable
  // media a path under /media (TheBasesOfRemovableMedia has it).
  given.erase("");
  std::set<std::string> table;
  for (const auto& [reason, text] : Reasons()) table.insert(text);
  for (const std::string& text : given) EXPECT_TRUE(table.contains(text)) << text;
  for (const Reason r : {Reason::Replaced, Reason::NotWhatThePathLeadsTo, Reason::RemovableMedia}) {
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

// The rule is decided by the file alone: a tree is refused while fstab
// lets users mount, whatever is mounted at the entry while the tool looks.
// The caller has its own file system mounted at the mount point when the
// tool reads the fstab, or unmounts it before the walk comes by; it would
// mount it again once the script was verified.
TEST_F(StagedScriptTest, WhereUsersMayMountIsRefusedWhateverIsMountedThere) {
  Build(With(DefaultTree(), {{"work/velmora/tools", Kind::NosuidMount, 0755}}));
  const std::string tools = base_ + "/work/velmora/tools";
  const std::string fstab = "/dev/sdb1 " + tools + " ext4 user,noauto 0 0\n";
  for (const bool mounted : {true, false}) {
    SCOPED_TRACE(mounted);
    if (!mounted) {
      ASSERT_EQ(umount2(tools.c_str(), MNT_DETACH), 0);
      mounts_.clear();
      Build({{"work/velmora/tools/tov_helper", Kind::File, 0644}});
    }
    Refusal why;
    EXPECT_FALSE(LetsNoUserMount(fstab, &why));
    EXPECT_EQ(why.path, tools);
    EXPECT_EQ(why.reason, "is where /etc/fstab lets users mount: no staging tree is trusted while it does");
  }
  // Without the entry the same tree opens: nothing else looks at mounts.
  StagedScript staged;
  Refusal why;
  EXPECT_TRUE(Open(base_ + "/work", "velmora/tools/tov_helper", &staged, &why))
      << why.path << " " << why.reason;
}

// A bind mount gives a directory a second path; where the two share their
// mounts, a user's mount at the fstab's path shows at the other too. No
// path the walk could take is trusted while the entry stands: the refusal
// comes before the walk, and names the entry, whichever path leads to its
// directory (a bind of a directory above it, of the mount point itself, a
// bind of that bind, the fstab naming the bind, a relative entry, a bind
// reached through root's link beside the script).
TEST_F(StagedScriptTest, ASecondPathToWhereUsersMayMountIsRefusedToo) {
  Build(DefaultTree("real/work"));
  const std::string real = base_ + "/real", tools = real + "/work/velmora/tools";
  for (const char* dir : {"/above", "/self", "/selfself", "/pubalias"}) fs::create_directory(base_ + dir);
  fs::create_directories(real + "/pub");
  const std::pair<std::string, std::string> binds[] = {{real, base_ + "/above"},
                                                       {tools, base_ + "/self"},
                                                       {base_ + "/self", base_ + "/selfself"},
                                                       {real + "/pub", base_ + "/pubalias"}};
  for (const auto& [from, to] : binds) {
    ASSERT_EQ(mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr), 0) << to;
    mounts_.push_back(to);
  }
  fs::create_symlink(base_ + "/pubalias", tools + "/pkg");
  const struct {
    std::string fstabPoint;
    std::string workDir;
    std::string relPath;
  } cases[] = {
      {tools, base_ + "/above/work", "velmora/tools/tov_helper"},
      {tools, base_ + "/self", "tov_helper"},
      {tools, base_ + "/selfself", "tov_helper"},
      {base_ + "/self", real + "/work", "velmora/tools/tov_helper"},
      {"tools", base_ + "/self", "tov_helper"},
      {real + "/pub", real + "/work", "velmora/tools/tov_helper"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fstabPoint + " " + c.workDir);
    const std::string fstab = base_ + "/fstab";
    std::ofstream(fstab) << "/dev/sdb1 " + c.fstabPoint + " auto user,noauto 0 0\n";
    StagedScript staged;
    Refusal why;
    EXPECT_FALSE(Open(c.workDir, c.relPath, &staged, &why, fstab));
    EXPECT_EQ(why.path, c.fstabPoint);
    EXPECT_EQ(why.reason, "is where /etc/fstab lets users mount: no staging tree is trusted while it does");
  }
}

// Under /media and /run/media desktop helpers mount a user's media on
// request, without any fstab entry: nothing below either is trusted, by
// path. The bases themselves may be passed through.
TEST_F(StagedScriptTest, TheBasesOfRemovableMediaAreRefusedBelowThem) {
  fs::create_directories("/media");
  std::string tmpl = "/media/tov-staging.XXXXXX";
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const std::string media = tmpl;
  ASSERT_EQ(chmod(media.c_str(), 0755), 0);
  fs::create_directory(base_ + "/work");
  ASSERT_EQ(mount(media.c_str(), (base_ + "/work").c_str(), nullptr, MS_BIND, nullptr), 0);
  mounts_.push_back(base_ + "/work");
  Build(DefaultTree());
  StagedScript staged;
  Refusal why;
  EXPECT_FALSE(Open(media, "velmora/tools/tov_helper", &staged, &why));
  EXPECT_EQ(why.path, media);
  EXPECT_EQ(why.reason, "lies where users' removable media are mounted");
  // The same directory by another path is a place no helper mounts at.
  EXPECT_TRUE(Open(base_ + "/work", "velmora/tools/tov_helper", &staged, &why))
      << why.path << " " << why.reason;
  umount2((base_ + "/work").c_str(), MNT_DETACH);
  mounts_.clear();
  std::error_code ec;
  fs::remove_all(media, ec);
}

// The script is opened before the tree beside it is walked, so that the
// tree can wait until the script is known to be the signed one; an entry of
// the tree that cannot be checked is named itself.
TEST_F(StagedScriptTest, TheTreeBesideIsWalkedApart) {
  Build(With(DefaultTree(), {{"work/velmora/tools/secret-name", Kind::File, 0644, NOBODY},
                             {"work/velmora/tools/gone", Kind::Link, 0, 0, "{base}/nowhere"}}));
  StagedScript staged;
  Refusal why;
  ASSERT_TRUE(OpenStagedScript(base_ + "/work", "velmora/tools/tov_helper", &staged, &why))
      << why.path << " " << why.reason;
  EXPECT_FALSE(TreeBesideIsRoots(staged, &why));
  if (why.errnum != 0) {
    EXPECT_EQ(why.errnum, ENOENT);
    EXPECT_EQ(why.path, base_ + "/work/velmora/tools/gone");
  } else {
    EXPECT_EQ(why.path, base_ + "/work/velmora/tools/secret-name");
  }
  fs::remove(base_ + "/work/velmora/tools/secret-name");
  why = {};
  EXPECT_FALSE(TreeBesideIsRoots(staged, &why));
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
