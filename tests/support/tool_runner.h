// Runs a built copy of the tool as a caller would and collects what it did.
#pragma once

#include <gmock/gmock.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace tovtest {

struct RunOptions {
  std::vector<std::string> env{};  // added to (or replacing) the test's own environment
  std::string cwd{};             // empty: the test's own
  std::optional<uid_t> uid{};      // drop to this user (and gid) before exec
  std::optional<gid_t> gid{};
  bool mergeOutput = false;      // standard error into the standard output pipe
  bool noArgv0 = false;          // start with an empty argument vector
  std::string input{};           // standard input; empty: the null device
  std::vector<int> closed{};     // standard descriptors to start the tool without
  std::vector<int> inherited{};  // descriptors left open (on the null device) without close-on-exec
  bool brokenOutput = false;     // standard output a pipe that nobody reads
  // Process state the caller leaves the tool with.
  std::optional<mode_t> umask{};
  std::vector<std::pair<int, rlimit>> limits{};  // resource, soft and hard
  std::vector<int> blocked{};    // signals blocked
  std::vector<int> ignored{};    // signals ignored
  std::vector<gid_t> groups{};   // supplementary groups with uid/gid (default: none)
  int alarmMilliseconds = 0;     // an interval timer (ITIMER_REAL) armed; 0: none
  int timeoutSeconds = 0;        // kill the tool (SIGKILL) after this long; 0: never
};

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

RunResult RunTool(const std::string& binary, const std::vector<std::string>& args,
                  const RunOptions& options = {});

// A fresh directory under the test temp dir, removed by the fixture's owner.
std::string MakeTempDir(const std::string& prefix);
void RemoveTree(const std::string& path);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);

// Writes `dir`/tov-test-settings, from which the stand-ins take their
// settings (lines NAME=VALUE) where the environment does not reach them.
void WriteStandinSettings(const std::string& dir, const std::vector<std::string>& settings);

// The calls the stand-in recorded in `dir`, each its argument vector.
std::vector<std::vector<std::string>> RecordedCalls(const std::string& dir);

// The whole text matches an ECMAScript regular expression.
MATCHER_P(FullyMatches, pattern, "fully matches /" + std::string(pattern) + "/") {
  return std::regex_match(arg, std::regex(pattern));
}

}  // namespace tovtest
