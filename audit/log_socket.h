// Hands one datagram to the system logger's socket.
#pragma once

#include <string_view>

#include "base/descriptor.h"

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

// Connects *sock to the datagram socket at `path`. Delivered here means
// connected: a record can be sent. On Lost, *errnum holds the reason.
Delivery ConnectLogger(const char* path, base::Descriptor* sock, int* errnum);

// Sends `datagram` as one datagram on the connected socket, waiting at most
// `waitMs` while the logger's queue is full. On Lost, *errnum holds the
// reason (ETIMEDOUT when the wait ran out).
Delivery SendRecord(const base::Descriptor& sock, std::string_view datagram, int waitMs,
                    int* errnum);

// ConnectLogger, then SendRecord.
Delivery SendDatagram(const char* path, std::string_view datagram, int waitMs, int* errnum);

}  // namespace audit
