// Many callers at once: 500 invocations of mixed commands from parallel
// processes, every status and every output exactly as one caller alone sees.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "tests/support/tool_runner.h"

namespace {

using tovtest::RunResult;
using Argv = std::vector<std::string>;

// Each row of a command table is run once by itself to get a reference result, then threads run
// the same rows in parallel and compare against it by row index. The threads share only the table,
// the references, both unchanged by then, and an atomic counter of differences.
struct Kind {
  Argv args;
  std::string status;  // the stand-in's, when one runs
  int expectedStatus;
  // Recorded child starts expected for one run; 0 means the command must start none.
  std::size_t calls;
};

TEST(Load, FiveHundredConcurrentInvocations) {
  const Kind kinds[] = {
      {{"vsish"}, "0", 0, 1},
      {{"getmac", "--nic", "eth0"}, "3", 3, 1},
      {{"prestage", "disable_hugepages"}, "0 0 5", 5, 3},
      {{"__complete", ""}, "0", 0, 0},
      {{"__complete", "getmac", "-"}, "0", 0, 0},
      {{"--help"}, "0", 0, 0},
      {{"ipmitool"}, "0", 1, 0},
      {{"files", "rm", "--path", "-rf"}, "0", 2, 0},
  };
  // What one caller alone sees, standard error with the log times removed.
  auto withoutTimes = [](const std::string& text) {
    // Log times differ from run to run, so both sides of a comparison pass through here first.
    return std::regex_replace(text, std::regex(R"("time":"[^"]+")"), "\"time\":T");
  };
  std::vector<RunResult> alone;
  for (const Kind& kind : kinds) {
    std::string records = tovtest::MakeTempDir("tov-load");
    alone.push_back(tovtest::RunTool(
        STUB_TOOL, kind.args, {.env = {"TOV_TEST_RECORD_DIR=" + records, "TOV_TEST_STATUS=" + kind.status}}));
    tovtest::RemoveTree(records);
    // A wrong reference ends the test here, before any thread exists that would need joining.
    ASSERT_EQ(alone.back().status, kind.expectedStatus) << kind.args[0];
  }

  constexpr int kThreads = 20;
  constexpr int kPerThread = 25;
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        // Since 25 % 8 is 1, each thread starts one row after the previous one: thread 1 begins at
        // row 1, getmac.
        std::size_t k = static_cast<std::size_t>(t * kPerThread + i) % std::size(kinds);
        const Kind& kind = kinds[k];
        // A fresh directory per run keeps the call count below free of other threads' records.
        std::string records = tovtest::MakeTempDir("tov-load");
        RunResult r = tovtest::RunTool(
            STUB_TOOL, kind.args, {.env = {"TOV_TEST_RECORD_DIR=" + records, "TOV_TEST_STATUS=" + kind.status}});
        bool same = r.status == kind.expectedStatus && r.out == alone[k].out &&
                    withoutTimes(r.err) == withoutTimes(alone[k].err) &&
                    tovtest::RecordedCalls(records).size() == kind.calls;
        if (!same) ++mismatches;
        tovtest::RemoveTree(records);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
