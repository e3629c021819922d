/*
 * Checks the log's escaping, time format, line layout, level filter and behaviour when a write
 * fails. Tests that change process-wide state put it back: the TZ variable, the level and, through
 * Capture, standard error. Captured lines carry the real time, so MaskTimes checks its form and
 * replaces it by T before the comparison. Capture reads its pipe only after the writing is over,
 * which suits short output; the long line needs a forked writer instead.
 */
#include "jsonlog/jsonlog.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "gtest/gtest.h"

namespace jsonlog {
namespace {

std::string Escaped(std::string_view text) {
  std::string out;
  AppendEscaped(out, text);
  return out;
}

// The fields are std::string, not char pointers, so that a row can hold a zero byte.
struct EscapeCase {
  std::string input;
  std::string want;
};

TEST(AppendEscapedTest, Table) {
  const EscapeCase cases[] = {
      {"plain text 123", "plain text 123"},
      {"/usr/sbin <a> & b", "/usr/sbin <a> & b"},
      {"say \"hi\"", "say \\\"hi\\\""},
      {"back\\slash", "back\\\\slash"},
      {"\b\f\n\r\t", "\\b\\f\\n\\r\\t"},
      {std::string("\x00", 1), "\\u0000"},
      {"\x01", "\\u0001"},
      {"\x1f", "\\u001f"},
      {"\x7f", "\\u007f"},
      {"~ ", "~ "},
      {"caf\xc3\xa9", "caf\xc3\xa9"},                    // U+00E9
      {"\xe2\x82\xac", "\xe2\x82\xac"},                  // U+20AC
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},          // U+1F600
      {"\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},          // U+10FFFF
      {"\xed\x9f\xbf", "\xed\x9f\xbf"},                  // U+D7FF
      {"\xff", "\\ufffd"},
      {"a\xfe" "b", "a\\ufffdb"},
      {"\xc0\xaf", "\\ufffd\\ufffd"},                    // overlong "/"
      {"\xc1\xbf", "\\ufffd\\ufffd"},                    // overlong
      {"\xe0\x80\xaf", "\\ufffd\\ufffd\\ufffd"},         // overlong, three bytes
      {"\xf0\x80\x80\xaf", "\\ufffd\\ufffd\\ufffd\\ufffd"},  // overlong, four bytes
      {"\xed\xa0\x80", "\\ufffd\\ufffd\\ufffd"},         // surrogate U+D800
      {"\xed\xbf\xbf", "\\ufffd\\ufffd\\ufffd"},         // surrogate U+DFFF
      {"\xf4\x90\x80\x80", "\\ufffd\\ufffd\\ufffd\\ufffd"},  // above U+10FFFF
      {"\xf5\x80\x80\x80", "\\ufffd\\ufffd\\ufffd\\ufffd"},
      {"\x80", "\\ufffd"},                               // lone continuation byte
      {"\xc3", "\\ufffd"},                               // truncated at the end
      {"\xe2\x82", "\\ufffd\\ufffd"},
      {"\xe2\x82x", "\\ufffd\\ufffdx"},                  // scan goes on with the next byte
      {"\xc3\xc3\xa9", "\\ufffd\xc3\xa9"},
  };
  for (const EscapeCase& c : cases) {
    // PrintToString makes the unprintable bytes of a failing row readable.
    EXPECT_EQ(Escaped(c.input), c.want) << "input: " << testing::PrintToString(c.input);
  }
}

TEST(FormatLineTest, MemberOrder) {
  const std::string_view time = "2021-10-05T14:03:12+02:00";
  const std::string_view error = "open /x: no such \"file\"";
  // An empty view whose address is passed means an attached error without text, unlike the null
  // pointer in the other calls.
  const std::string_view empty;
  EXPECT_EQ(FormatLine(Level::Info, nullptr, time, "set UID to 0"),
            "{\"level\":\"info\",\"time\":\"2021-10-05T14:03:12+02:00\",\"message\":\"set UID to 0\"}\n");
  EXPECT_EQ(FormatLine(Level::Error, &error, time, "Failed to verify"),
            "{\"level\":\"error\",\"error\":\"open /x: no such \\\"file\\\"\",\"time\":"
            "\"2021-10-05T14:03:12+02:00\",\"message\":\"Failed to verify\"}\n");
  // An empty attached error is still written; an empty message is not.
  EXPECT_EQ(FormatLine(Level::Error, &empty, time, ""),
            "{\"level\":\"error\",\"error\":\"\",\"time\":\"2021-10-05T14:03:12+02:00\"}\n");
  EXPECT_EQ(FormatLine(Level::Error, nullptr, time, "line\nbreak"),
            "{\"level\":\"error\",\"time\":\"2021-10-05T14:03:12+02:00\",\"message\":\"line\\nbreak\"}\n");
}

// Sets TZ for one test and puts the previous zone back afterwards.
class TimeZoneTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TZ");
    // An unset TZ and an empty one mean different things, so the flag is kept beside the text. The
    // text is copied because a later setenv may invalidate the pointer from getenv.
    hadTz_ = old != nullptr;
    if (hadTz_) oldTz_ = old;
  }
  void TearDown() override {
    if (hadTz_) {
      setenv("TZ", oldTz_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    // Without this the C library could go on using the zone of the last test after the variable is
    // restored.
    tzset();
  }
  // FormatTime calls tzset once per process and localtime_r need not read TZ again, so each change
  // of zone needs its own tzset here.
  static void UseZone(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }

 private:
  bool hadTz_ = false;
  std::string oldTz_;
};

TEST_F(TimeZoneTest, Offsets) {
  const std::time_t when = 1633435392;  // 2021-10-05T12:03:12Z
  // The rows cover a zero offset, whole and half hours, and both signs. In a POSIX rule the number
  // counts hours west, so XST3 prints -03:00. The named regions need the system's time zone
  // database.
  const struct {
    const char* zone;
    const char* want;
  } cases[] = {
      {"UTC", "2021-10-05T12:03:12Z"},
      {"UTC0", "2021-10-05T12:03:12Z"},
      {"Asia/Kolkata", "2021-10-05T17:33:12+05:30"},
      {"Europe/Berlin", "2021-10-05T14:03:12+02:00"},
      {"America/St_Johns", "2021-10-05T09:33:12-02:30"},
      {"XST3", "2021-10-05T09:03:12-03:00"},  // a POSIX zone rule, no database
  };
  for (const auto& c : cases) {
    UseZone(c.zone);
    EXPECT_EQ(FormatTime(when), c.want) << c.zone;
  }
}

TEST_F(TimeZoneTest, MidnightAndYearEnd) {
  UseZone("UTC");
  // These two seconds straddle the year's end, where tm_mon goes from 11 to 0 and tm_year from 123
  // to 124; a missing + 1 or + 1900 would show.
  EXPECT_EQ(FormatTime(1704067199), "2023-12-31T23:59:59Z");
  EXPECT_EQ(FormatTime(1704067200), "2024-01-01T00:00:00Z");
}

// Points a descriptor at a pipe for the life of the object.
class Capture {
 public:
  explicit Capture(int target) : target_(target) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) std::abort();
    read_ = fds[0];
    // The copy is placed at 10 or above, out of the low numbers, and is closed on exec.
    saved_ = fcntl(target_, F_DUPFD_CLOEXEC, 10);
    dup2(fds[1], target_);
    // Leaves the target as the pipe's only write end in this process, which Finish relies on to
    // reach the end of the data.
    close(fds[1]);
  }
  // Restores the descriptor also when a test leaves early without calling Finish.
  ~Capture() { Finish(); }
  // Restores the descriptor and gives everything written to it.
  std::string Finish() {
    // A negative saved_ marks the work as done, so a second call, such as the destructor's, only
    // gives the same text again.
    if (saved_ < 0) return text_;
    // Must come before the reading loop: it replaces the last write end, and with that still open
    // read would wait forever instead of returning 0. Nothing drains the pipe earlier, so captured
    // output must fit in it.
    dup2(saved_, target_);
    close(saved_);
    saved_ = -1;
    char buf[4096];
    ssize_t n;
    while ((n = read(read_, buf, sizeof buf)) > 0) text_.append(buf, static_cast<size_t>(n));
    close(read_);
    return text_;
  }

 private:
  int target_;
  int read_ = -1;
  int saved_ = -1;
  std::string text_;
};

class LevelTest : public testing::Test {
 protected:
  // The level is process-wide, and other tests count on Info being in force.
  void TearDown() override { SetLevel(Level::Info); }
};

// Replaces each time value in `text` by "T", after checking its form.
std::string MaskTimes(std::string text) {
  static const std::string_view KEY = "\"time\":\"";
  // The search resumes at the start of the replaced value, past the key, so the same key is not
  // found twice.
  for (size_t at = text.find(KEY); at != std::string::npos; at = text.find(KEY, at)) {
    at += KEY.size();
    size_t end = text.find('"', at);
    std::string_view value = std::string_view(text).substr(at, end - at);
    // Twenty characters is the Z form; anything else is held to the 25-character form with an
    // offset.
    std::string_view shape = value.size() == 20 ? "dddd-dd-ddTdd:dd:ddZ" : "dddd-dd-ddTdd:dd:dd+dd:dd";
    bool ok = value.size() == shape.size();
    // The loop runs only if the lengths match, which keeps value[i] in range.
    for (size_t i = 0; ok && i < shape.size(); ++i) {
      char v = value[i], want = shape[i];
      // In the shape, d stands for a digit and + for either sign; other characters stand for
      // themselves.
      ok = want == 'd' ? (v >= '0' && v <= '9') : want == '+' ? (v == '+' || v == '-') : v == want;
    }
    // A malformed time is replaced by text that no expected line holds, so the comparison fails
    // and shows why.
    text.replace(at, end - at, ok ? "T" : "BAD TIME");
  }
  return text;
}

TEST_F(LevelTest, StartsAtInfoAndFilters) {
  EXPECT_EQ(GetLevel(), Level::Info);
  const std::string info = "{\"level\":\"info\",\"time\":\"T\",\"message\":\"progress\"}\n";
  const std::string error = "{\"level\":\"error\",\"time\":\"T\",\"message\":\"failed\"}\n";
  const struct {
    Level processLevel;
    std::string want;
  } cases[] = {
      {Level::Debug, info + error},
      {Level::Info, info + error},
      {Level::Error, error},
  };
  for (const auto& c : cases) {
    SetLevel(c.processLevel);
    // Made anew for each row, so that one row's lines cannot count towards the next.
    Capture capture(STDERR_FILENO);
    Info("progress");
    Error("failed");
    EXPECT_EQ(MaskTimes(capture.Finish()), c.want);
  }
}

TEST_F(LevelTest, ErrorWithoutMessageEndsWithTime) {
  Capture capture(STDERR_FILENO);
  ErrorWith("operation not permitted", "");
  ErrorWith("", "Failed to verify");
  EXPECT_EQ(MaskTimes(capture.Finish()),
            "{\"level\":\"error\",\"error\":\"operation not permitted\",\"time\":\"T\"}\n"
            "{\"level\":\"error\",\"error\":\"\",\"time\":\"T\",\"message\":\"Failed to verify\"}\n");
}

TEST(WriteEventTest, FallbackLineWhenTheWriteFails) {
  // Opening /dev/full succeeds but each write to it fails with ENOSPC, the first of the two errors
  // tested.
  int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  int closed = open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(closed, 0);
  // Only the number is kept, so that writing to it gives EBADF. If Capture's pipe takes the number
  // again, it is the read end or a write end already closed by then, and a write still fails the
  // same way.
  close(closed);
  const struct {
    int fd;
    const char* want;
  } cases[] = {
      {full, "jsonlog: could not write event: write /dev/stderr: no space left on device\n"},
      {closed, "jsonlog: could not write event: write /dev/stderr: bad file descriptor\n"},
  };
  for (const auto& c : cases) {
    // Standard error is captured because the fallback line goes there, whatever descriptor the
    // event was meant for.
    Capture capture(STDERR_FILENO);
    WriteEvent(c.fd, Level::Info, nullptr, "lost");
    EXPECT_EQ(capture.Finish(), c.want);
  }
  close(full);
}

TEST(WriteEventTest, LongLineArrivesWhole) {
  // Longer than a pipe holds, so the writer must continue while the reader
  // drains it.
  std::string message(300000, 'x');
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  std::string got;
  // Writer and reader must run at the same time: in one process the write would block on the full
  // pipe before the reading began.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(fds[0]);
    WriteEvent(fds[1], Level::Info, nullptr, message);
    // _exit skips the exit handlers and the flushing of stdio buffers copied from the parent,
    // which could print test output twice.
    _exit(0);
  }
  // While the parent held its own write end, the loop below would never see the end of the data.
  close(fds[1]);
  char buf[65536];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // A single line feed shows that the event came as one line; the message of plain x needs no
  // escaping, so it must reappear unchanged.
  EXPECT_EQ(std::count(got.begin(), got.end(), '\n'), 1);
  EXPECT_TRUE(got.ends_with("\"message\":\"" + message + "\"}\n"));
}

}  // namespace
}  // namespace jsonlog
