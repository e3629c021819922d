/*
 * Runs shell commands for tests and gives each test a scratch directory. RunCaptured points the
 * child's output at a Pipe, waits for the exit code, then drains it. TempDirTest's helpers resolve
 * names under dir_, which SetUp must fill first.
 */
#include "tovexec/testing/child_harness.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "base/testing/read_to_end.h"

namespace tovexec {

using base_test::ReadToEnd;

std::string ReadFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  std::string text = ReadToEnd(fd);
  close(fd);
  return text;
}

Pipe::Pipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) std::abort();
  r = fds[0];
  w = fds[1];
}

Pipe::~Pipe() {
  CloseWrite();
  if (r >= 0) close(r);
}

void Pipe::CloseWrite() {
  if (w >= 0) close(w);
  // Makes a repeat call harmless: the destructor after Drain won't close a reused descriptor
  // number.
  w = -1;
}

std::string Pipe::Drain() {
  // The read reaches end of file only once no write end is open, ours included.
  CloseWrite();
  return ReadToEnd(r);
}

ChildCommand Shell(const std::string& script, const std::vector<std::string>& extra) {
  ChildCommand cmd;
  cmd.path = "/bin/sh";
  // The last "sh" becomes $0, so extra {"a"} arrives as $1.
  cmd.args = {"sh", "-c", script, "sh"};
  cmd.args.insert(cmd.args.end(), extra.begin(), extra.end());
  cmd.ctx = &Background();
  return cmd;
}

int RunCaptured(ChildCommand& cmd, std::string* out) {
  Pipe p;
  cmd.stdoutFd = p.w;
  int code = RunForExitCode(cmd);
  *out = p.Drain();
  return code;
}

void TempDirTest::SetUp() {
  char tmpl[] = "/tmp/tovexec_test.XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  dir_ = tmpl;
}

void TempDirTest::TearDown() { std::filesystem::remove_all(dir_); }

void TempDirTest::WriteFile(const std::string& rel, const std::string& content, mode_t mode) const {
  std::filesystem::create_directories(std::filesystem::path(Path(rel)).parent_path());
  int fd = open(Path(rel).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  close(fd);
  // The umask doesn't affect chmod: under 022, open would cut 0666 to 0644.
  ASSERT_EQ(chmod(Path(rel).c_str(), mode), 0);
}

// Follows symlinks, so a dangling one counts as absent.
bool TempDirTest::Exists(const std::string& rel) const { return access(Path(rel).c_str(), F_OK) == 0; }

}  // namespace tovexec
