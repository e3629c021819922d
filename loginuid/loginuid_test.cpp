#include "loginuid/loginuid.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string>

#include "base/testing/forked.h"
#include "base/testing/read_to_end.h"
#include "gtest/gtest.h"
#include "jsonlog/jsonlog.h"

namespace loginuid {
namespace {

using base_test::RunForked;

const uid_t NOBODY = 65534;
const std::string SET_LINE = "{\"level\":\"info\",\"time\":\"T\",\"message\":\"set UID to 0\"}\n";
const std::string EPERM_LINE = "{\"level\":\"error\",\"error\":\"operation not permitted\",\"time\":\"T\"}\n";

// Replaces each time value in `text` by "T".
std::string MaskTimes(const std::string& text) {
  const std::string_view key = "\"time\":\"";
  std::string out;
  size_t at = 0;
  for (size_t k; (k = text.find(key, at)) != std::string::npos;) {
    size_t end = text.find('"', k + key.size());
    if (end == std::string::npos) break;
    out.append(text, at, k + key.size() - at);
    out += 'T';
    at = end;
  }
  out.append(text, at);
  return out;
}

// What a body reports on its standard output, which RunForked collects.
void Report(const std::string& text) {
  if (write(STDOUT_FILENO, text.data(), text.size()) < 0) _exit(120);
}

void BecomeNobody() {
  if (setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0) _exit(121);
}

std::string Ids() {
  return "uid=" + std::to_string(getuid()) + "," + std::to_string(geteuid()) +
         " gid=" + std::to_string(getgid()) + "," + std::to_string(getegid());
}

class LoginuidTest : public testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
  }
};

TEST_F(LoginuidTest, SucceedsAsRootAndLogs) {
  // The second case only succeeds when the user id changes first: with an
  // effective user id other than 0 the process may not change its group.
  const std::function<void()> setups[] = {
      [] {},
      [] {
        if (setgroups(0, nullptr) != 0 || setresgid(NOBODY, NOBODY, NOBODY) != 0 ||
            setresuid(0, NOBODY, 0) != 0)
          _exit(121);
      },
  };
  for (const auto& setup : setups) {
    base_test::Forked r = RunForked([&setup] {
      setup();
      std::string err;
      bool ok = SetUIDZero(&err);
      Report((ok ? "ok " : "failed ") + err + Ids());
    });
    EXPECT_EQ(r.out, "ok uid=0,0 gid=0,0");
    EXPECT_EQ(MaskTimes(r.err), SET_LINE);
  }
}

TEST_F(LoginuidTest, FailsWithoutPrivilegeAndLeavesGroupAlone) {
  base_test::Forked r = RunForked([] {
    BecomeNobody();
    std::string err;
    bool ok = SetUIDZero(&err);
    Report((ok ? "ok " : "failed ") + err + " " + Ids());
  });
  EXPECT_EQ(r.out, "failed operation not permitted uid=65534,65534 gid=65534,65534");
  EXPECT_EQ(MaskTimes(r.err), EPERM_LINE);
}

// Removes CAP_SETGID from the effective and permitted sets.
bool DropSetgidCapability() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  data[0].effective &= ~(1u << CAP_SETGID);
  data[0].permitted &= ~(1u << CAP_SETGID);
  return syscall(SYS_capset, &header, data) == 0;
}

TEST_F(LoginuidTest, GroupFailureAfterUserChange) {
  base_test::Forked r = RunForked([] {
    if (setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 || !DropSetgidCapability()) _exit(122);
    std::string err;
    bool ok = SetUIDZero(&err);
    Report((ok ? "ok " : "failed ") + err + " " + Ids());
  });
  ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.status;
  EXPECT_EQ(r.out, "failed operation not permitted uid=0,0 gid=65534,65534");
  EXPECT_EQ(MaskTimes(r.err), EPERM_LINE);
}

std::string AllIds() {
  uid_t r, e, s;
  gid_t gr, ge, gs;
  getresuid(&r, &e, &s);
  getresgid(&gr, &ge, &gs);
  return "uid=" + std::to_string(r) + "," + std::to_string(e) + "," + std::to_string(s) +
         " gid=" + std::to_string(gr) + "," + std::to_string(ge) + "," + std::to_string(gs) +
         " groups=" + std::to_string(getgroups(0, nullptr));
}

TEST_F(LoginuidTest, SetUserIdStartRunsAsTheCallerUntilThePrivilegeStep) {
  base_test::Forked r = RunForked([] {
    // What the kernel leaves a set-user-id root program that nobody starts.
    const gid_t groups[] = {4321};
    if (setgroups(1, groups) != 0 || setresgid(NOBODY, NOBODY, NOBODY) != 0 ||
        setresuid(NOBODY, 0, 0) != 0) {
      _exit(121);
    }
    std::string err;
    if (!StartAsCaller(&err)) Report("start failed " + err);
    Report(std::string(StartedSetUserId() ? "set-user-id " : "plain ") + AllIds() + "\n");
    int fd0 = OpenAsCaller("/etc/shadow", O_RDONLY | O_CLOEXEC, 0);
    Report("open before: " + std::to_string(fd0 < 0 ? errno : 0) + "\n");
    if (!SetUIDZero(&err)) Report("step failed " + err);
    Report(AllIds() + "\n");
    fd0 = OpenAsCaller("/etc/shadow", O_RDONLY | O_CLOEXEC, 0);
    Report("open after: " + std::to_string(fd0 < 0 ? errno : 0) + " " + AllIds() + "\n");
    {
      CallerMaySignal phase;
      { CallerMaySignal inner; }  // changes nothing, nor does its end
      Report("signal " + AllIds() + " dumpable " + std::to_string(prctl(PR_GET_DUMPABLE)) + "\n");
    }
    Report("regain " + AllIds() + "\n");
  });
  EXPECT_EQ(r.out,
            "set-user-id uid=65534,65534,0 gid=65534,65534,65534 groups=1\n"
            "open before: 13\n"
            "uid=0,0,0 gid=0,0,0 groups=0\n"
            "open after: 13 uid=0,0,0 gid=0,0,0 groups=0\n"
            "signal uid=65534,0,0 gid=0,0,0 groups=0 dumpable 0\n"
            "regain uid=0,0,0 gid=0,0,0 groups=0\n");
  EXPECT_EQ(MaskTimes(r.err), SET_LINE);
}

// While OpenAsCaller runs with the caller's ids, the host's fs.suid_dumpable
// decides whether a signal would dump core, and the caller may hold the open
// as long as it likes (a FIFO of its own). No signal is taken then: a
// watcher finds every signal that dumps core held while the open waits, and
// the mask as it was once it returns.
TEST_F(LoginuidTest, OpenAsCallerTakesNoSignalWithTheCallersIds) {
  char dir[] = "/tmp/tov-fifo.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  ASSERT_EQ(chmod(dir, 0755), 0);
  const std::string fifo = std::string(dir) + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  ASSERT_EQ(chmod(fifo.c_str(), 0666), 0);
  base_test::Forked r = RunForked([&] {
    const pid_t opener = getpid();
    if (fork() == 0) {
      // The watcher, root: waits for the open to begin, reads the mask, and
      // lets the open go on.
      const std::string status = "/proc/" + std::to_string(opener) + "/status";
      std::string blocked;
      for (int i = 0; i < 10000 && blocked.empty(); ++i) {
        const int in = open(status.c_str(), O_RDONLY | O_CLOEXEC);
        const std::string text = base_test::ReadToEnd(in);
        close(in);
        const std::size_t at = text.find("SigBlk:\t");
        if (at != std::string::npos && text.compare(at + 8, 16, "0000000000000000") != 0) {
          blocked = text.substr(at + 8, 16);
        } else {
          usleep(1000);
        }
      }
      const unsigned long long mask = blocked.empty() ? 0 : std::stoull(blocked, nullptr, 16);
      for (int sig : {SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGXCPU, SIGXFSZ,
                      SIGSYS, SIGTERM, SIGHUP}) {
        if ((mask & (1ULL << (sig - 1))) == 0) Report("open takes " + std::to_string(sig) + "\n");
      }
      close(open(fifo.c_str(), O_WRONLY | O_CLOEXEC));
      _exit(0);
    }
    const gid_t groups[] = {4321};
    if (setgroups(1, groups) != 0 || setresgid(NOBODY, NOBODY, NOBODY) != 0 ||
        setresuid(NOBODY, 0, 0) != 0) {
      _exit(121);
    }
    std::string err;
    if (!StartAsCaller(&err) || !SetUIDZero(&err)) Report("start failed " + err);
    prctl(PR_SET_DUMPABLE, 0);  // as the tool is once it is root
    const int opened = OpenAsCaller(fifo.c_str(), O_RDONLY | O_CLOEXEC, 0);
    sigset_t now;
    sigprocmask(SIG_SETMASK, nullptr, &now);
    Report(std::string(opened >= 0 ? "opened" : "failed") + " held " +
                   std::to_string(sigismember(&now, SIGQUIT)) + " dumpable " +
                   std::to_string(prctl(PR_GET_DUMPABLE)) + " " + AllIds() + "\n");
    int status = 0;
    wait(&status);
  });
  EXPECT_EQ(r.out, "opened held 0 dumpable 0 uid=0,0,0 gid=0,0,0 groups=0\n");
  unlink(fifo.c_str());
  rmdir(dir);
}

TEST_F(LoginuidTest, StartedByRootNothingChanges) {
  base_test::Forked r = RunForked([] {
    std::string err;
    bool ok = StartAsCaller(&err);
    Report(std::string(ok ? "ok " : "failed ") + (StartedSetUserId() ? "set-user-id " : "plain ") +
                   AllIds().substr(0, AllIds().find(" groups")));
  });
  EXPECT_EQ(r.out, "ok plain uid=0,0,0 gid=0,0,0");
}

}  // namespace
}  // namespace loginuid
