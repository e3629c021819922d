#include "tests/support/tool_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace tovtest {

namespace {

// An inherited variable is dropped when `extra` names it: with A=1 in `extra`, A=0 goes and AB=0
// stays.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const std::string& x : extra) replaced |= x.substr(0, x.find('=')) == name;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// The pointers lead into `strings`, which must outlive them and stay unchanged. The closing null
// is how execve finds the end.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> ptrs;
  for (std::string& s : strings) ptrs.push_back(s.data());
  ptrs.push_back(nullptr);
  return ptrs;
}

}  // namespace

RunResult RunTool(const std::string& binary, const std::vector<std::string>& args,
                  const RunOptions& options) {
  std::vector<std::string> argv{binary};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env = MergedEnvironment(options.env);
  std::vector<char*> argvp = Pointers(argv);
  std::vector<char*> envp = Pointers(env);
  if (options.noArgv0) argvp.assign(1, nullptr);

  int outPipe[2];
  int errPipe[2];
  int inPipe[2];
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0 ||
      pipe2(inPipe, O_CLOEXEC) != 0) {
    std::abort();
  }
  // Small inputs fit the pipe's buffer, so they can be written up front.
  if (write(inPipe[1], options.input.data(), options.input.size()) < 0) std::abort();
  // Closed before the fork, so no writer is left and the tool meets end of file after the input.
  close(inPipe[1]);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(options.input.empty() ? open("/dev/null", O_RDONLY) : inPipe[0], 0);
    // The copies dup2 makes lack close-on-exec, so they survive execve while the pipe's own
    // descriptors close.
    dup2(outPipe[1], 1);
    dup2(options.mergeOutput ? outPipe[1] : errPipe[1], 2);
    if (options.brokenOutput) {
      int broken[2];
      if (pipe(broken) != 0 || dup2(broken[1], 1) < 0) _exit(126);
      close(broken[0]);
      close(broken[1]);
    }
    for (int fd : options.inherited) {
      int null = open("/dev/null", O_RDONLY);
      // If open already gave the number `fd`, it is in place and must not be closed.
      if (null != fd && (dup2(null, fd) != fd || close(null) != 0)) _exit(126);
    }
    // Comes after the opens above, which could otherwise take the freed numbers.
    for (int fd : options.closed) close(fd);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    // Groups go before the user id: once setuid gives up root, setgroups and setgid would be
    // refused.
    if (options.gid && (setgroups(options.groups.size(), options.groups.data()) != 0 ||
                        setgid(*options.gid) != 0)) {
      _exit(126);
    }
    if (options.uid && setuid(*options.uid) != 0) _exit(126);
    if (options.umask) umask(*options.umask);
    for (const auto& [resource, limit] : options.limits) {
      if (setrlimit(static_cast<__rlimit_resource>(resource), &limit) != 0) _exit(126);
    }
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int sig : options.blocked) sigaddset(&blocked, sig);
    // Replaces the inherited mask. The mask, the ignored signals and the timer below all carry
    // over execve.
    sigprocmask(SIG_SETMASK, &blocked, nullptr);
    for (int sig : options.ignored) signal(sig, SIG_IGN);
    if (options.alarmMilliseconds > 0) {
      itimerval timer{};
      // 1500 ms becomes 1 s and 500000 us.
      timer.it_value.tv_sec = options.alarmMilliseconds / 1000;
      timer.it_value.tv_usec = options.alarmMilliseconds % 1000 * 1000;
      setitimer(ITIMER_REAL, &timer, nullptr);
    }
    execve(binary.c_str(), argvp.data(), envp.data());
    _exit(127);
  }
  close(inPipe[0]);
  // While the parent held a write end, the reads below would never see end of file.
  close(outPipe[1]);
  close(errPipe[1]);
  RunResult result;
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
  while (open > 0) {
    int wait = -1;
    if (options.timeoutSeconds > 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      // Clamped at 0, since poll takes a negative wait as no limit.
      wait = static_cast<int>(std::max<long long>(0, left.count()));
    }
    int ready = poll(fds, 2, wait);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (ready == 0) {  // out of time
      // Output read so far is kept; a tool killed here gets status 128 + 9 = 137.
      kill(pid, SIGKILL);
      for (pollfd& p : fds) {
        if (p.fd >= 0) close(p.fd);
      }
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[65536];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        // poll skips negative descriptors, so the other pipe is still served.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return result;
}

std::string MakeTempDir(const std::string& prefix) {
  std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + ".XXXXXX")).string();
  if (mkdtemp(tmpl.data()) == nullptr) std::abort();
  // mkdtemp gives mode 0700, which would shut nobody out of the directory.
  chmod(tmpl.c_str(), 0755);
  return tmpl;
}

void RemoveTree(const std::string& path) {
  // With an error code, remove_all reports filesystem errors there instead of throwing.
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  // A file that cannot be opened yields an empty string.
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

void WriteStandinSettings(const std::string& dir, const std::vector<std::string>& settings) {
  std::string text;
  for (const std::string& setting : settings) text += setting + "\n";
  WriteFile(dir + "/tov-test-settings", text);
}

std::vector<std::vector<std::string>> RecordedCalls(const std::string& dir) {
  std::vector<std::vector<std::string>> calls;
  for (int n = 0;; ++n) {
    std::string path = dir + "/call." + std::to_string(n);
    // Calls are numbered from 0 without gaps, so the first missing number ends the list.
    if (!std::filesystem::exists(path)) break;
    std::string data = ReadFile(path);
    std::vector<std::string> argv;
    std::size_t start = 0;
    // Each argument ends with a NUL, so empty ones are kept: a, NUL, NUL, b, NUL gives "a", "" and
    // "b".
    for (std::size_t nul; (nul = data.find('\0', start)) != std::string::npos; start = nul + 1) {
      argv.push_back(data.substr(start, nul - start));
    }
    calls.push_back(argv);
  }
  return calls;
}

}  // namespace tovtest
