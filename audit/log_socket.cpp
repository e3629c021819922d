#include "audit/log_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>

#include <cerrno>
#include <cstring>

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
                    int* errnum) {
  const long long deadline = NowMs() + waitMs;
  while (true) {
    ssize_t sent = send(sock.get(), datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent >= 0) return Delivery::Delivered;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return Lost(errno, errnum);
    const long long left = deadline - NowMs();
    if (left <= 0) return Lost(ETIMEDOUT, errnum);
    pollfd pfd{.fd = sock.get(), .events = POLLOUT, .revents = 0};
    poll(&pfd, 1, static_cast<int>(left));
  }
}

Delivery SendDatagram(const char* path, std::string_view datagram, int waitMs, int* errnum) {
  base::Descriptor sock;
  Delivery connected = ConnectLogger(path, &sock, errnum);
  if (connected != Delivery::Delivered) return connected;
  return SendRecord(sock, datagram, waitMs, errnum);
}

}  // namespace audit
