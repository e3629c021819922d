// The walk on a table of staging layouts, built under the temporary
// directory by root (the tests run as root) with the owners and modes each
// case needs.
#include "staging/staged_script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace staging {
namespace {

namespace fs = std::filesystem;

constexpr uid_t NOBODY = 65534;
constexpr char SCRIPT[] = "print('signed')\n";

enum class Kind { Dir, File, Link, Fifo };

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
    if (change.kind != Kind::Dir) {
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

class StagedScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "tov-staging.XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    base_ = tmpl;
    ASSERT_EQ(chmod(base_.c_str(), 0755), 0);
  }
  void TearDown() override {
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

  void Build(const std::vector<Entry>& tree) const {
    for (const Entry& e : tree) {
      std::string path = base_ + "/" + e.path;
      switch (e.kind) {
        case Kind::Dir:
          fs::create_directories(path);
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

  std::string base_;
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
};

TEST_F(StagedScriptTest, Layouts) {
  const std::string defaultRel = "./velmora/tools/tov_helper";
  const std::vector<Case> cases = {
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
       "loop/tov_helper", ELOOP},
      {"missing work directory", DefaultTree(), "{base}/missing", defaultRel, ENOENT},
      {"missing script", DefaultTree(), "{base}/work", "velmora/tools/other", ENOENT},
      {"a file where a directory should be", DefaultTree(), "{base}/work",
       "velmora/tools/tov_helper/x", ENOTDIR},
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
      {"'..' after the caller's link is refused at the caller's directory",
       With(DefaultTree("caller/work"), {{"caller", Kind::Dir, 0755, NOBODY},
                                         {"caller/link", Kind::Link, 0, NOBODY, "{base}/elsewhere/x"},
                                         {"elsewhere", Kind::Dir, 0755},
                                         {"elsewhere/x", Kind::Dir, 0755}}),
       "{base}/caller/link/..", defaultRel, 0, "{base}/caller", "is not owned by root"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Build(c.tree);
    if (HasFailure()) return;
    std::string workDir = Expand(c.workDir);
    std::string oldCwd = fs::current_path();
    fs::current_path(base_);
    StagedScript staged;
    Refusal why;
    bool ok = OpenStagedScript(workDir, c.relPath, &staged, &why);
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
    }
  }
}

// The kernel resolves "x/.." physically: from the target of x, not from
// the directory that holds x. So does the walk, and the directory it gives
// is the one the interpreter will run in.
TEST_F(StagedScriptTest, DotDotAfterALinkIsThePhysicalParent) {
  Build(With(DefaultTree("elsewhere/work"), {{"elsewhere", Kind::Dir, 0755},
                                             {"link", Kind::Link, 0, 0, "{base}/elsewhere/work"}}));
  StagedScript staged;
  Refusal why;
  ASSERT_TRUE(OpenStagedScript(base_ + "/link/../work", "velmora/tools/tov_helper", &staged, &why))
      << why.path << " " << why.reason;
  struct stat dirSt, expected;
  ASSERT_EQ(fstat(staged.dir.get(), &dirSt), 0);
  ASSERT_EQ(stat((base_ + "/elsewhere/work").c_str(), &expected), 0);
  EXPECT_EQ(dirSt.st_ino, expected.st_ino);
}

// Nothing blocks on a FIFO: it is refused before it is opened for reading.
TEST_F(StagedScriptTest, FifoIsNeverOpenedForReading) {
  Build(With(DefaultTree(), {{"work/velmora/tools/tov_helper", Kind::Fifo, 0644}}));
  StagedScript staged;
  Refusal why;
  EXPECT_FALSE(OpenStagedScript(base_ + "/work", "velmora/tools/tov_helper", &staged, &why));
  EXPECT_EQ(why.reason, "is not a regular file");
}

}  // namespace
}  // namespace staging
