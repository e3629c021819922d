// Runs the tool in a mount namespace of its own whose /dev holds a test
// system log, and writes what that log received.
//
//   audit_harness MODE RECORDS UID TOOL [ARG...]
//
// MODE is "listen" (a datagram socket at /dev/log, read once the tool has
// ended), "refuse" (a socket file at /dev/log that nobody reads) or "none"
// (no /dev/log at all). The /dev the tool sees is a fresh tmpfs holding
// null, zero, urandom and that socket. RECORDS receives each datagram
// followed by a newline. UID is the user (and group) id to run the tool as,
// or "-" to keep root. AUDIT_HARNESS_NOFILE=N in the environment lowers the
// tool's soft limit of open descriptors to N, as a hostile caller might.
// The harness exits with the tool's status, or 128 plus the signal that
// ended it. Must run as root.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <grp.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

int BindLogSocket() {
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) Die("socket");
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, "/dev/log");
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) Die("bind /dev/log");
  if (chmod("/dev/log", 0666) != 0) Die("chmod /dev/log");
  // Room for every record of a run: the tool must never wait here.
  int size = 1 << 20;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: audit_harness listen|refuse|none RECORDS UID|- TOOL [ARG...]\n");
    return 125;
  }
  const std::string mode = argv[1];
  const char* records = argv[2];
  const std::string uid = argv[3];

  if (unshare(CLONE_NEWNS) != 0) Die("unshare");
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) Die("make mounts private");
  int oldDev = open("/dev", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (oldDev < 0) Die("open /dev");
  if (mount("tmpfs", "/dev", "tmpfs", MS_NOSUID | MS_NOEXEC, "mode=0755") != 0) Die("mount /dev");
  for (const char* name : {"null", "zero", "urandom"}) BindDevice(oldDev, name);
  close(oldDev);

  int logFd = -1;
  if (mode == "listen" || mode == "refuse") logFd = BindLogSocket();
  if (mode == "refuse") {
    close(logFd);
    logFd = -1;
  } else if (mode != "listen" && mode != "none") {
    std::fprintf(stderr, "audit_harness: unknown mode %s\n", mode.c_str());
    return 125;
  }

  pid_t pid = fork();
  if (pid < 0) Die("fork");
  if (pid == 0) {
    if (uid != "-") {
      const unsigned id = static_cast<unsigned>(std::stoul(uid));
      if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0) Die("drop to the user");
    }
    if (const char* nofile = std::getenv("AUDIT_HARNESS_NOFILE")) {
      rlimit limit{};
      getrlimit(RLIMIT_NOFILE, &limit);
      limit.rlim_cur = std::stoul(nofile);
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) Die("lower the descriptor limit");
    }
    execv(argv[4], argv + 4);
    Die("exec the tool");
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) Die("wait");
  }

  FILE* out = std::fopen(records, "w");
  if (out == nullptr) Die("open the records file");
  if (logFd >= 0) {
    static char buf[1 << 16];
    ssize_t got;
    while ((got = recv(logFd, buf, sizeof buf, MSG_DONTWAIT)) >= 0) {
      std::fwrite(buf, 1, static_cast<std::size_t>(got), out);
      std::fputc('\n', out);
    }
  }
  std::fclose(out);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}
