#include "audit/run_id.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <set>
#include <string>

namespace audit {
namespace {

TEST(RunIdTextTest, SixteenLowercaseDigits) {
  const struct {
    std::array<unsigned char, RUN_ID_BYTES> bytes;
    std::string text;
  } cases[] = {
      {{0, 0, 0, 0, 0, 0, 0, 0}, "0000000000000000"},
      {{0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef}, "0123456789abcdef"},
      {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xfe}, "fffffffffffffffe"},
  };
  for (const auto& c : cases) EXPECT_EQ(RunIdText(c.bytes), c.text);
}

// Each process makes its own id, as each run of the tool does: ids made in
// separate processes, forked from one that has made none, all differ.
TEST(NewRunIdTest, EachProcessGetsADifferentId) {
  constexpr int kProcesses = 16;
  std::set<std::string> ids;
  for (int i = 0; i < kProcesses; ++i) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const std::string id = NewRunId();
      _exit(write(fds[1], id.data(), id.size()) == static_cast<ssize_t>(id.size()) ? 0 : 1);
    }
    close(fds[1]);
    char buf[64];
    const ssize_t got = read(fds[0], buf, sizeof buf);
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_GT(got, 0);
    const std::string id(buf, static_cast<std::size_t>(got));
    EXPECT_THAT(id, ::testing::MatchesRegex("[0-9a-f]{16}"));
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(kProcesses));
}

}  // namespace
}  // namespace audit
