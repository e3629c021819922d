/* The baseline for the launch benchmarks: the least a program can do to run
 * another one and pass its status on. posix_spawn (clone with CLONE_VM |
 * CLONE_VFORK in glibc, as the tool uses), the null device as standard
 * input as the tool gives its children, waitpid, and the child's status as
 * our own.
 *
 * usage: launcher PROGRAM ARGV0 [ARG...] */
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

int main(int argc, char **argv) {
  if (argc < 3) {
    static const char usage[] = "usage: launcher PROGRAM ARGV0 [ARG...]\n";
    (void)!write(2, usage, sizeof usage - 1);
    return 2;
  }
  int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (null_fd < 0) return 255;
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0 ||
      posix_spawn_file_actions_adddup2(&actions, null_fd, 0) != 0)
    return 255;
  pid_t pid;
  if (posix_spawn(&pid, argv[1], &actions, NULL, argv + 2, environ) != 0) return 255;
  close(null_fd);
  int status;
  pid_t got;
  do {
    got = waitpid(pid, &status, 0);
  } while (got < 0 && errno == EINTR);
  if (got != pid) return 255;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}
