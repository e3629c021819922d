// Hands one datagram to the system logger's socket.
#pragma once

#include <string_view>

namespace audit {

// The socket journald and rsyslog both read.
inline constexpr const char* LOG_SOCKET = "/dev/log";

// How long a record may wait for room in a full logger's queue before it
// counts as lost, in milliseconds.
inline constexpr int SEND_WAIT_MS = 200;

enum class Delivery {
  Delivered,
  NoLogger,  // nothing at the path: the host keeps no system log
  Lost,      // a socket is there, but it refused the record or stayed full
};

// Sends `datagram` as one datagram to the socket at `path`, waiting at most
// `waitMs` while its queue is full. On Lost, *errnum holds the reason
// (ETIMEDOUT when the wait ran out).
Delivery SendDatagram(const char* path, std::string_view datagram, int waitMs, int* errnum);

}  // namespace audit
