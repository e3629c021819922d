// For the runner's unit tests: children started and read back, a fresh
// directory per test, and a forked copy of the test process for what would
// change the test process itself (its descriptors, signal state, umask),
// which base/testing/forked.h provides.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/testing/forked.h"
#include "tovexec/sudo_command.h"

namespace tovexec {

// The tests' trusted search path: a directory that never exists, then the
// system's own.
inline constexpr std::string_view SEARCH_PATH = "/nonexistent/tovexec-test:/usr/bin:/bin";

// The whole file, or "" when it cannot be opened.
std::string ReadFile(const std::string& path);

// A pipe whose ends are closed with it.
struct Pipe {
  int r = -1, w = -1;
  Pipe();
  ~Pipe();
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  void CloseWrite();
  // Closes the write end and reads the rest.
  std::string Drain();
};

// `sh -c script sh extra...`
ChildCommand Shell(const std::string& script, const std::vector<std::string>& extra = {});

// Runs the child with its standard output captured.
int RunCaptured(ChildCommand& cmd, std::string* out);

// A forked copy of the test process, collected: shared with the other
// modules' tests.
using base_test::Forked;
using base_test::RunForked;

// A fresh directory for the files of one test.
class TempDirTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string Path(const std::string& rel) const { return dir_ + "/" + rel; }
  void WriteFile(const std::string& rel, const std::string& content, mode_t mode) const;
  bool Exists(const std::string& rel) const;

  std::string dir_;
};

}  // namespace tovexec
