#include "audit/log_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "loginuid/loginuid.h"

namespace audit {

namespace {

long long NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

Delivery Lost(int err, int* errnum) {
  *errnum = err;
  return Delivery::Lost;
}

// One datagram, without waiting. Sent without credentials, a datagram would
// carry the real ids, which are the caller's while the caller may signal
// the tool; root may name any ids, and any process its effective ones.
ssize_t SendWithCredentials(int fd, std::string_view datagram) {
  iovec iov{.iov_base = const_cast<char*>(datagram.data()), .iov_len = datagram.size()};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))] = {};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  cmsghdr* cmsg = CMSG_FIRSTHDR(&msg);
  cmsg->cmsg_level = SOL_SOCKET;
  cmsg->cmsg_type = SCM_CREDENTIALS;
  cmsg->cmsg_len = CMSG_LEN(sizeof(ucred));
  const ucred sender{.pid = getpid(), .uid = geteuid(), .gid = getegid()};
  std::memcpy(CMSG_DATA(cmsg), &sender, sizeof sender);
  return sendmsg(fd, &msg, MSG_DONTWAIT | MSG_NOSIGNAL);
}

}  // namespace

Delivery ConnectLogger(const char* path, base::Descriptor* sock, int* errnum) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (std::strlen(path) >= sizeof addr.sun_path) return Lost(ENAMETOOLONG, errnum);
  std::strcpy(addr.sun_path, path);
  // Close-on-exec: the programs the tool starts never see it.
  sock->Reset(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (sock->get() < 0) return Lost(errno, errnum);
  if (connect(sock->get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno == ENOENT) return Delivery::NoLogger;
    return Lost(errno, errnum);
  }
  return Delivery::Delivered;
}

Delivery SendRecord(const base::Descriptor& sock, std::string_view datagram, int waitMs,
                    int* errnum, const sigset_t* waitMask) {
  const long long deadline = NowMs() + waitMs;
  while (true) {
    if (SendWithCredentials(sock.get(), datagram) >= 0) return Delivery::Delivered;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return Lost(errno, errnum);
    const long long left = deadline - NowMs();
    if (waitMs != WAIT_FOREVER && left <= 0) return Lost(ETIMEDOUT, errnum);
    const timespec limit{.tv_sec = left / 1000, .tv_nsec = left % 1000 * 1000000};
    // The socket turns writable once the logger's queue has room. A wait
    // without a time limit is one the caller may end, as under sudo: its
    // real user id is in force while the tool waits, and only then, so that
    // a record once sent is never left without the tool's next step.
    pollfd pfd{.fd = sock.get(), .events = POLLOUT, .revents = 0};
    int polled;
    if (waitMs == WAIT_FOREVER) {
      loginuid::CallerMaySignal phase;
      polled = ppoll(&pfd, 1, nullptr, waitMask);
    } else {
      polled = ppoll(&pfd, 1, &limit, waitMask);
    }
    if (polled < 0 && errno == EINTR) return Delivery::Cancelled;
  }
}

Delivery SendDatagram(const char* path, std::string_view datagram, int waitMs, int* errnum,
                      const sigset_t* waitMask) {
  base::Descriptor sock;
  Delivery connected = ConnectLogger(path, &sock, errnum);
  if (connected != Delivery::Delivered) return connected;
  return SendRecord(sock, datagram, waitMs, errnum, waitMask);
}

}  // namespace audit
