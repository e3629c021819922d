/*
 * Builds patterns for the tool's log lines and prepares what a black-box test needs to run a
 * root-owned copy of a tool as nobody. SetUp makes the records directory first, because the
 * settings file written beside the copy names it. Runs go through RunRecorded to RunTool.
 */
#include "tests/support/caller.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

namespace tovtest {

const std::string setUidLine = InfoLine("set UID to 0");

// Puts a backslash before each special character, $& being the match itself: a.b becomes a\.b.
std::string Literal(const std::string& text) {
  return std::regex_replace(text, std::regex(R"([\\^$.|?*+()\[\]{}])"), R"(\$&)");
}

// `message` must be the text as it stands in the log, since no JSON escapes are applied here. The
// pattern takes in the newline, so one for the next line can be appended.
std::string InfoLine(const std::string& message) {
  return R"(\{"level":"info","time":"[0-9T:+-]+Z?","message":")" + Literal(message) + R"("\}\n)";
}

void RemakeDirectory(const std::string& path, mode_t mode) {
  RemoveTree(path);
  std::filesystem::create_directories(path);
  // Sets the mode exactly; the one create_directories gives depends on the umask.
  chmod(path.c_str(), mode);
}

std::string CopyTool(const std::string& original, const std::string& dir, mode_t mode) {
  std::string copy = dir + "/tov_privileged_cmd";
  std::filesystem::copy_file(original, copy);
  EXPECT_EQ(chown(copy.c_str(), 0, 0), 0) << copy;
  // After chown, which clears the set-user-id bit.
  EXPECT_EQ(chmod(copy.c_str(), mode), 0) << copy;
  return copy;
}

void RecordingTest::SetUp() {
  records_ = MakeTempDir("tov-records");
  // Where a stand-in run as any user can record: a call that should not
  // have happened is never lost for want of permission.
  chmod(records_.c_str(), 0777);
}

void RecordingTest::TearDown() { RemoveTree(records_); }

RunResult RecordingTest::RunRecorded(const std::string& tool, const Argv& args, RunOptions options) const {
  options.env.push_back("TOV_TEST_RECORD_DIR=" + records_);
  return RunTool(tool, args, options);
}

std::string RecordingTest::RecordFile(const std::string& kind, int n) const {
  return ReadFile(records_ + "/" + kind + "." + std::to_string(n));
}

void CallerOfCopyTest::SetUp() {
  RecordingTest::SetUp();
  dir_ = MakeTempDir(prefix_);
  tool_ = CopyTool(original_, dir_, mode_);
  Settings({});
}

void CallerOfCopyTest::TearDown() {
  RemoveTree(dir_);
  RecordingTest::TearDown();
}

// Replaces the whole file: a second call drops the earlier `more` but keeps the records directory.
void CallerOfCopyTest::Settings(const std::vector<std::string>& more) {
  std::vector<std::string> settings{"TOV_TEST_RECORD_DIR=" + records_};
  settings.insert(settings.end(), more.begin(), more.end());
  WriteStandinSettings(dir_, settings);
}

RunResult CallerOfCopyTest::RunAsNobody(const Argv& args, RunOptions options) const {
  if (options.cwd.empty()) options.cwd = dir_;
  options.uid = nobodyUid;
  options.gid = nogroupGid;
  return RunRecorded(tool_, args, options);
}

}  // namespace tovtest
