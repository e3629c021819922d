// What the black-box tests share beyond running the tool: the unprivileged
// caller, the tool's log lines as patterns, copies of a built tool where that
// caller can reach them, and a fixture for a caller of such a copy.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/tool_runner.h"

namespace tovtest {

using Argv = std::vector<std::string>;

// The caller without privilege: user nobody, group nogroup.
inline constexpr uid_t nobodyUid = 65534;
inline constexpr gid_t nogroupGid = 65534;

// The info line the privilege step writes, as a regular expression.
extern const std::string setUidLine;

// `text` as a regular expression that matches exactly that text.
std::string Literal(const std::string& text);
// An info line of the tool's log with `message`, as a regular expression.
std::string InfoLine(const std::string& message);

// Makes `path` an empty directory of mode `mode`, whatever was there.
void RemakeDirectory(const std::string& path, mode_t mode = 0755);

// Copies the built tool `original` to `dir`/tov_privileged_cmd, owned by
// root, with mode `mode` (04755: set-user-id root). Gives the copy's path.
std::string CopyTool(const std::string& original, const std::string& dir, mode_t mode);

// A directory where the stand-ins record the calls of the tools a test runs.
class RecordingTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs `tool` with TOV_TEST_RECORD_DIR set to the records directory.
  RunResult RunRecorded(const std::string& tool, const Argv& args, RunOptions options = {}) const;
  std::vector<Argv> Calls() const { return RecordedCalls(records_); }
  // The record file `kind`.`n` of the stand-in's call `n`.
  std::string RecordFile(const std::string& kind, int n = 0) const;
  // The stand-ins number their calls (and pick their status) from what they
  // recorded before: a second run within a test starts afresh.
  void ForgetCalls() const { RemakeDirectory(records_, 0777); }

  std::string records_;
};

// A copy of a built tool in a directory of its own, where `nobody` can
// reach it (the build tree may sit under a directory it cannot search), run
// by nobody in that directory. A set-user-id start passes no TOV_TEST_*
// variable to the stand-ins: they read their settings in the tool's working
// directory.
class CallerOfCopyTest : public RecordingTest {
 protected:
  // `mode` is the copy's: 04755 for a set-user-id root copy.
  CallerOfCopyTest(std::string original, std::string prefix, mode_t mode)
      : original_(std::move(original)), prefix_(std::move(prefix)), mode_(mode) {}

  void SetUp() override;
  void TearDown() override;

  // The stand-ins' settings: where to record, then `more`.
  void Settings(const std::vector<std::string>& more);
  // Runs the copy as nobody, in its directory unless `options` names another.
  RunResult RunAsNobody(const Argv& args, RunOptions options = {}) const;

  std::string dir_;
  std::string tool_;

 private:
  std::string original_;
  std::string prefix_;
  mode_t mode_;
};

}  // namespace tovtest
