// Hands one datagram to the system logger's socket.
#pragma once

#include <signal.h>

#include <string_view>

#include "base/descriptor.h"

namespace audit {

// The socket journald and rsyslog both read.
inline constexpr const char* LOG_SOCKET = "/dev/log";

// How long a record may wait for room in a full logger's queue before it
// counts as lost, in milliseconds; WAIT_FOREVER: without a time limit.
inline constexpr int SEND_WAIT_MS = 200;
inline constexpr int WAIT_FOREVER = -1;

enum class Delivery {
  Delivered,
  NoLogger,   // nothing at the path: the host keeps no system log
  Lost,       // a socket is there, but it refused the record or stayed full
  Cancelled,  // a signal was handled while the record waited for room
};

// Connects *sock to the datagram socket at `path`. Delivered here means
// connected: a record can be sent. On Lost, *errnum holds the reason.
Delivery ConnectLogger(const char* path, base::Descriptor* sock, int* errnum);

// Sends `datagram` as one datagram on the connected socket, with the
// tool's effective user and group ids as the sender's credentials: the
// logger sees who acts, whatever the real user id is at that moment. While
// the logger's queue is full it waits at most `waitMs` for room, with the
// signal mask `waitMask` (nullptr: the current one); a signal handled during
// the wait ends it with Cancelled. On Lost, *errnum holds the reason
// (ETIMEDOUT when the wait ran out).
// A wait without a time limit (WAIT_FOREVER) is the caller's window: each
// one is a loginuid::CallerMaySignal scope, so in a set-user-id start after
// the privilege step the caller's real user id is in force while the tool
// waits, and the caller may stop or end the tool then, as under sudo; every
// user id is 0 again before the datagram is sent. A wait with a limit stays
// root's alone.
Delivery SendRecord(const base::Descriptor& sock, std::string_view datagram, int waitMs,
                    int* errnum, const sigset_t* waitMask = nullptr);

// ConnectLogger, then SendRecord.
Delivery SendDatagram(const char* path, std::string_view datagram, int waitMs, int* errnum,
                      const sigset_t* waitMask = nullptr);

}  // namespace audit
