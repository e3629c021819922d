// Runs the tool in a mount namespace of its own whose /dev holds a test
// system log, and writes what that log received.
//
//   audit_harness MODE RECORDS UID TOOL [ARG...]
//
// MODE is "listen" (a datagram socket at /dev/log, read once the tool has
// ended), "refuse" (a socket file at /dev/log that nobody reads), "stall" (a
// socket whose queue is full when the tool starts: after a second the
// harness writes "logger drained" on standard output and reads it empty) or
// "none" (no /dev/log at all), "rsyslog" (a real rsyslogd, the program
// AUDIT_HARNESS_RSYSLOGD names, reads /dev/log; RECORDS is its file for
// facility authpriv, in its usual format) or "journald" (a real journald,
// AUDIT_HARNESS_JOURNALD, over a fresh /run; RECORDS holds the MESSAGE of
// each of the tool's entries, read with AUDIT_HARNESS_JOURNALCTL, and
// RECORDS.uid their _UID). A real logger works in the directory
// RECORDS.logger and is stopped before the harness ends. The /dev the tool sees is a fresh tmpfs
// holding null, zero, urandom and that socket. RECORDS receives each
// datagram followed by a newline, and RECORDS.uid the user id that came
// with each, one a line. UID is the user (and group) id to run the tool as,
// or "-" to keep root.
//
// The environment may set, as a hostile caller might:
//   AUDIT_HARNESS_NOFILE=N       the tool's soft limit of open descriptors
//   AUDIT_HARNESS_FREE_FDS=1     every descriptor but the highest taken
//   AUDIT_HARNESS_TERMINAL=1     a terminal of its own, as a login has
//   AUDIT_HARNESS_STOP=SIG       in "stall" mode, instead of draining, a
//                                process of user UID sends SIG to the tool
//   AUDIT_HARNESS_HELD=DIR       in "listen" mode, once the stand-in holds
//                                (DIR/waiting.0), a process of user UID sends
//                                AUDIT_HARNESS_HELD_SIGNAL to the tool; the
//                                harness then writes "tool alive" or "tool
//                                gone" on standard output and releases the
//                                stand-in (DIR/release.0). With
//                                AUDIT_HARNESS_HELD_STALL=1 it fills the log
//                                queue first, and once the stand-in has ended
//                                sends the signal again, while the tool waits
//                                to record the end, before it drains the queue
//   AUDIT_HARNESS_AFTER_START=SIG in "listen" mode, as soon as the first
//                                record reaches /dev/log, a process of user
//                                UID sends SIG to the tool; the harness
//                                writes "caller signalled" or, when the kernel
//                                refused it, "caller may not signal" on
//                                standard output, and then sends it as root
//                                (as a terminal's interrupt or a service
//                                manager would)
//   AUDIT_HARNESS_HOLD_SEND=PROG with it: the tool runs under PROG, strace,
//                                which holds the tool for half a second as its
//                                first record's send returns, so that SIG
//                                lands right after the send, every time
// The harness exits with the tool's status, or 128 plus the signal that
// ended it; a tool still running 10 s after AUDIT_HARNESS_STOP is killed.
// Must run as root.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Die(const char* what) {
  std::fprintf(stderr, "audit_harness: %s: %s\n", what, std::strerror(errno));
  std::exit(125);
}

void BindDevice(int oldDev, const char* name) {
  std::string target = std::string("/dev/") + name;
  int fd = open(target.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) Die("create device mount point");
  close(fd);
  std::string source = "/proc/self/fd/" + std::to_string(oldDev) + "/" + name;
  if (mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) Die("bind device");
}

// The address of the socket at /dev/log.
sockaddr_un LogAddress() {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, "/dev/log");
  return addr;
}

int BindLogSocket() {
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) Die("socket");
  const sockaddr_un addr = LogAddress();
  if (bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) Die("bind /dev/log");
  if (chmod("/dev/log", 0666) != 0) Die("chmod /dev/log");
  // Room for every record of a run: the tool must never wait here.
  int size = 1 << 20;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  int on = 1;
  if (setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) Die("SO_PASSCRED");
  return fd;
}

constexpr char FILLER[] = "filler";

// Fills the queue of the socket at /dev/log until a new sender has to wait.
// Gives the senders, which stay open until the queue is drained.
std::vector<int> FillLogQueue() {
  std::vector<int> senders;
  const sockaddr_un addr = LogAddress();
  for (int n = 0; n < 1000; ++n) {
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) Die("filler");
    senders.push_back(fd);
    int sent = 0;
    while (send(fd, FILLER, sizeof FILLER - 1, MSG_DONTWAIT) >= 0) ++sent;
    if (errno != EAGAIN) Die("fill the log queue");
    if (sent == 0) return senders;  // full for every sender, not just this one
  }
  errno = EAGAIN;
  Die("fill the log queue");
}

// Reads every datagram waiting at `fd` but the fillers into `records`, and
// the user id sent with each into `uids`.
void Receive(int fd, std::string* records, std::string* uids) {
  static char buf[1 << 16];
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
  while (true) {
    iovec iov{.iov_base = buf, .iov_len = sizeof buf};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t got = recvmsg(fd, &msg, MSG_DONTWAIT);
    if (got < 0) return;
    const std::string datagram(buf, static_cast<std::size_t>(got));
    if (datagram == FILLER) continue;
    *records += datagram + "\n";
    cmsghdr* cmsg = CMSG_FIRSTHDR(&msg);
    if (cmsg == nullptr || cmsg->cmsg_type != SCM_CREDENTIALS) Die("no credentials came");
    ucred sender{};
    std::memcpy(&sender, CMSG_DATA(cmsg), sizeof sender);
    *uids += std::to_string(sender.uid) + "\n";
  }
}

// The process id sent with the first datagram to arrive at `fd`, which stays
// queued; waits at most 10 s for it.
pid_t FirstSender(int fd) {
  pollfd pfd{.fd = fd, .events = POLLIN, .revents = 0};
  if (poll(&pfd, 1, 10 * 1000) != 1) Die("wait for the first record");
  char byte;
  iovec iov{.iov_base = &byte, .iov_len = 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  if (recvmsg(fd, &msg, MSG_PEEK) < 0) Die("peek at the first record");
  cmsghdr* cmsg = CMSG_FIRSTHDR(&msg);
  if (cmsg == nullptr || cmsg->cmsg_type != SCM_CREDENTIALS) Die("no credentials came");
  ucred sender{};
  std::memcpy(&sender, CMSG_DATA(cmsg), sizeof sender);
  return sender.pid;
}

// A descriptor limit that the tool's start leaves as it is: the lower of
// 1024 and init's. Read while still root.
rlim_t UnchangedDescriptorLimit() {
  rlimit init{};
  if (prlimit(1, RLIMIT_NOFILE, nullptr, &init) != 0) Die("read init's descriptor limit");
  return std::min<rlim_t>(init.rlim_cur, 1024);
}

// Takes every descriptor below the soft limit `soft` but the highest.
void LeaveOneFreeDescriptor(rlim_t soft) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) Die("read the descriptor limit");
  limit.rlim_cur = soft;
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) Die("set the descriptor limit");
  int fd = open("/dev/null", O_RDONLY);
  if (fd < 0) Die("open /dev/null");
  // Over the harness's own descriptors too, which would close at the exec.
  const int last = static_cast<int>(soft) - 1;
  for (int target = STDERR_FILENO + 1; target < last; ++target) {
    if (target != fd && dup2(fd, target) != target) Die("take a descriptor");
  }
  if (fd == last) Die("take a descriptor");
  close(last);
}

void WriteFile(const std::string& path, const std::string& text) {
  FILE* out = std::fopen(path.c_str(), "w");
  if (out == nullptr) Die("open a records file");
  std::fwrite(text.data(), 1, text.size(), out);
  std::fclose(out);
}

// Sends `sig` to `pid` from a process of user `uid` ("-": root), as the
// tool's caller would. False when the kernel refused it.
bool SignalAsCaller(pid_t pid, int sig, const std::string& uid) {
  pid_t caller = fork();
  if (caller < 0) Die("fork");
  if (caller == 0) {
    const unsigned id = uid == "-" ? 0 : static_cast<unsigned>(std::stoul(uid));
    if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0) Die("drop to the user");
    _exit(kill(pid, sig) == 0 ? 0 : 1);
  }
  int status = 0;
  while (waitpid(caller, &status, 0) < 0) {
    if (errno != EINTR) Die("wait");
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void WaitForFile(const std::string& path) {
  struct stat st;
  for (int i = 0; stat(path.c_str(), &st) != 0; ++i) {
    if (i == 1000) Die(("wait for " + path).c_str());
    usleep(10 * 1000);
  }
}

// Waits for `pid` at most `seconds`, then kills it.
int WaitBounded(pid_t pid, int seconds) {
  int status = 0;
  for (int i = 0; i < seconds * 100; ++i) {
    pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == pid) return status;
    if (got < 0 && errno != EINTR) Die("wait");
    usleep(10 * 1000);
  }
  kill(pid, SIGKILL);
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) Die("wait");
  }
  return status;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A real system logger reading the tool's /dev/log: rsyslogd, writing
// authpriv records to a file, or journald, keeping its journal in /run.
class RealLogger {
 public:
  RealLogger(const std::string& kind, const std::string& dir) : journald_(kind == "journald"), dir_(dir) {
    const char* program = std::getenv(journald_ ? "AUDIT_HARNESS_JOURNALD" : "AUDIT_HARNESS_RSYSLOGD");
    if (program == nullptr) Die("the logger's program is not named");
    if (mkdir(dir_.c_str(), 0700) != 0 && errno != EEXIST) Die("make the logger's directory");
    // journald makes its sockets and journal under /run: a fresh one, which
    // nothing else of the host sees; its journal stays there.
    if (journald_ && mount("tmpfs", "/run", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0) {
      Die("mount /run");
    }
    WriteFile(dir_ + "/rsyslog.conf",
              "global(workDirectory=\"" + dir_ + "\")\n"
              "module(load=\"imuxsock\" SysSock.Name=\"/dev/log\")\n"
              "authpriv.* action(type=\"omfile\" file=\"" + Log() + "\")\n");
    pid_ = fork();
    if (pid_ < 0) Die("fork");
    if (pid_ == 0) {
      // It ends with the harness, whatever ends the harness.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      int out = open((dir_ + "/logger.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (out < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(out, STDERR_FILENO) < 0) Die("the logger's output");
      const std::string conf = dir_ + "/rsyslog.conf", pidFile = dir_ + "/rsyslogd.pid";
      if (journald_) {
        execl(program, program, nullptr);
      } else {
        execl(program, program, "-n", "-f", conf.c_str(), "-i", pidFile.c_str(), nullptr);
      }
      Die("exec the logger");
    }
    // Ready once its socket is there.
    const char* socketPath = journald_ ? "/run/systemd/journal/dev-log" : "/dev/log";
    struct stat st;
    for (int i = 0; stat(socketPath, &st) != 0 || !S_ISSOCK(st.st_mode); ++i) {
      if (i == 1000 || waitpid(pid_, nullptr, WNOHANG) != 0) Fail("the logger did not start");
      usleep(10 * 1000);
    }
    if (journald_ && symlink(socketPath, "/dev/log") != 0) Die("link /dev/log");
  }
  ~RealLogger() {
    kill(pid_, SIGTERM);
    WaitBounded(pid_, 10);
  }
  RealLogger(const RealLogger&) = delete;
  RealLogger& operator=(const RealLogger&) = delete;

  // What it kept of the tool's records so far, and for journald the user id
  // of each (_UID): one record of its own, sent last, shows when it has
  // taken all that came before.
  void Read(std::string* records, std::string* uids) {
    const std::string datagram = std::string("<86>") + MARKER;
    const sockaddr_un addr = LogAddress();
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&addr),
                         sizeof addr) < 0) {
      Die("send to the logger");
    }
    close(fd);
    for (int i = 0; i < 200; ++i) {
      if (journald_ ? ReadJournal(records, uids) : ReadLogFile(Log(), records)) return;
      usleep(50 * 1000);
    }
    Fail("the logger kept nothing within 10 s");
  }

 private:
  static constexpr char MARKER[] = "audit_harness: end of run";

  std::string Log() const { return dir_ + "/authpriv.log"; }

  // The lines before the marker, once it is there.
  bool ReadLogFile(const std::string& path, std::string* records) {
    std::string text = ::ReadFile(path);
    std::size_t end = text.find(MARKER);
    if (end == std::string::npos) return false;
    *records = text.substr(0, text.rfind('\n', end) + 1);
    return true;
  }

  // journalctl's export format: FIELD=value lines, a blank line after each
  // entry.
  bool ReadJournal(std::string* records, std::string* uids) {
    const char* journalctl = std::getenv("AUDIT_HARNESS_JOURNALCTL");
    if (journalctl == nullptr) Die("AUDIT_HARNESS_JOURNALCTL is not set");
    const std::string command = std::string(journalctl) + " -q -D /run/log/journal -o export";
    FILE* in = popen(command.c_str(), "r");
    if (in == nullptr) Die("run journalctl");
    std::string text;
    char buf[4096];
    for (std::size_t got; (got = std::fread(buf, 1, sizeof buf, in)) > 0;) text.append(buf, got);
    pclose(in);
    if (text.find(MARKER) == std::string::npos) return false;
    records->clear();
    uids->clear();
    std::istringstream entries(text);
    std::string message, uid, line;
    bool ours = false;
    while (std::getline(entries, line)) {
      if (line.starts_with("MESSAGE=")) message = line.substr(8);
      if (line.starts_with("_UID=")) uid = line.substr(5);
      if (line == "SYSLOG_IDENTIFIER=tov_privileged_cmd") ours = true;
      if (!line.empty()) continue;
      if (ours) {
        *records += message + "\n";
        *uids += uid + "\n";
      }
      ours = false;
    }
    return true;
  }

  [[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "audit_harness: %s; its output:\n%s", what,
                 ::ReadFile(dir_ + "/logger.out").c_str());
    kill(pid_, SIGKILL);
    std::exit(125);
  }

  bool journald_;
  std::string dir_;
  pid_t pid_ = -1;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: audit_harness listen|refuse|stall|none|rsyslog|journald RECORDS UID|- TOOL [ARG...]\n");
    return 125;
  }
  const std::string mode = argv[1];
  const char* records = argv[2];
  const std::string uid = argv[3];

  // The terminal is opened before /dev is replaced.
  int terminal = -1;
  if (std::getenv("AUDIT_HARNESS_TERMINAL") != nullptr) {
    terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) Die("open a terminal");
  }
  int terminalSide = -1;
  if (terminal >= 0) {
    terminalSide = open(ptsname(terminal), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminalSide < 0) Die("open the terminal's side");
  }

  if (unshare(CLONE_NEWNS) != 0) Die("unshare");
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) Die("make mounts private");
  int oldDev = open("/dev", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (oldDev < 0) Die("open /dev");
  if (mount("tmpfs", "/dev", "tmpfs", MS_NOSUID | MS_NOEXEC, "mode=0755") != 0) Die("mount /dev");
  for (const char* name : {"null", "zero", "urandom"}) BindDevice(oldDev, name);
  close(oldDev);

  int logFd = -1;
  std::vector<int> fillers;
  if (mode == "listen" || mode == "refuse" || mode == "stall") logFd = BindLogSocket();
  if (mode == "refuse") {
    close(logFd);
    logFd = -1;
  } else if (mode == "stall") {
    fillers = FillLogQueue();
  }
  std::optional<RealLogger> logger;
  if (mode == "rsyslog" || mode == "journald") {
    logger.emplace(mode, std::string(records) + ".logger");
  } else if (mode != "listen" && mode != "none" && mode != "stall" && mode != "refuse") {
    std::fprintf(stderr, "audit_harness: unknown mode %s\n", mode.c_str());
    return 125;
  }

  pid_t pid = fork();
  if (pid < 0) Die("fork");
  if (pid == 0) {
    if (terminalSide >= 0 && (setsid() < 0 || ioctl(terminalSide, TIOCSCTTY, 0) != 0)) {
      Die("take the terminal");
    }
    const bool oneFree = std::getenv("AUDIT_HARNESS_FREE_FDS") != nullptr;
    const rlim_t soft = oneFree ? UnchangedDescriptorLimit() : 0;
    const char* strace = std::getenv("AUDIT_HARNESS_HOLD_SEND");
    if (uid != "-" && strace == nullptr) {
      const unsigned id = static_cast<unsigned>(std::stoul(uid));
      if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0) Die("drop to the user");
    }
    if (const char* nofile = std::getenv("AUDIT_HARNESS_NOFILE")) {
      rlimit limit{};
      getrlimit(RLIMIT_NOFILE, &limit);
      limit.rlim_cur = std::stoul(nofile);
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) Die("lower the descriptor limit");
    }
    if (oneFree) LeaveOneFreeDescriptor(soft);
    if (strace != nullptr) {
      // strace, run as root, starts the tool as the user with the
      // set-user-id bit honoured.
      const passwd* user = getpwuid(uid == "-" ? 0 : static_cast<uid_t>(std::stoul(uid)));
      if (user == nullptr) Die("name the user");
      std::vector<const char*> args = {strace, "-qq", "-o", "/dev/null", "-e", "trace=sendmsg",
                                       "-e", "inject=sendmsg:delay_exit=500000:when=1", "-u",
                                       user->pw_name};
      for (int i = 4; i < argc; ++i) args.push_back(argv[i]);
      args.push_back(nullptr);
      execv(strace, const_cast<char* const*>(args.data()));
      Die("exec strace");
    }
    execv(argv[4], argv + 4);
    Die("exec the tool");
  }
  if (const char* after = std::getenv("AUDIT_HARNESS_AFTER_START"); mode == "listen" && after) {
    const pid_t tool = FirstSender(logFd);
    const bool callerMay = SignalAsCaller(tool, std::atoi(after), uid);
    const char* said = callerMay ? "caller signalled\n" : "caller may not signal\n";
    if (write(STDOUT_FILENO, said, std::strlen(said)) < 0) Die("write");
    if (!callerMay) SignalAsCaller(tool, std::atoi(after), "-");
  }
  std::string received, uids;
  int status = 0;
  const char* stop = std::getenv("AUDIT_HARNESS_STOP");
  bool reaped = false;
  const char* held = std::getenv("AUDIT_HARNESS_HELD");
  if (mode == "listen" && held != nullptr) {
    const int sig = std::atoi(std::getenv("AUDIT_HARNESS_HELD_SIGNAL"));
    const bool stall = std::getenv("AUDIT_HARNESS_HELD_STALL") != nullptr;
    WaitForFile(std::string(held) + "/waiting.0");
    if (stall) fillers = FillLogQueue();
    SignalAsCaller(pid, sig, uid);
    usleep(300 * 1000);
    const bool alive = waitpid(pid, &status, WNOHANG) == 0;
    const char* said = alive ? "tool alive\n" : "tool gone\n";
    if (write(STDOUT_FILENO, said, std::strlen(said)) < 0) Die("write");
    WriteFile(std::string(held) + "/release.0", "");
    if (alive && stall) {
      usleep(300 * 1000);
      SignalAsCaller(pid, sig, uid);
      usleep(300 * 1000);
      Receive(logFd, &received, &uids);
      for (int fd : fillers) close(fd);
    }
    reaped = !alive;
  }
  if (mode == "stall") {
    sleep(1);
    if (stop != nullptr) {
      SignalAsCaller(pid, std::atoi(stop), uid);
      status = WaitBounded(pid, 10);
    } else {
      constexpr char drained[] = "logger drained\n";
      if (write(STDOUT_FILENO, drained, sizeof drained - 1) < 0) Die("write");
      Receive(logFd, &received, &uids);
      for (int fd : fillers) close(fd);
    }
  }
  if (!reaped && (mode != "stall" || stop == nullptr)) {
    while (waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) Die("wait");
    }
  }
  if (logFd >= 0) Receive(logFd, &received, &uids);
  if (logger) logger->Read(&received, &uids);
  logger.reset();
  WriteFile(records, received);
  WriteFile(std::string(records) + ".uid", uids);
  if (terminal >= 0) close(terminal);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}
