#include "audit/audit.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "audit/log_socket.h"
#include "audit/record.h"
#include "base/descriptor.h"
#include "base/errno_text.h"
#include "base/fd_io.h"

namespace audit {

namespace {

constexpr std::size_t FILE_MAX_BYTES = 16 << 20;

bool haveCommand = false;
// Who the records are about, gathered at start, and once more before the
// first record when a file it comes from could not be read then. Until
// RememberCaller: no user, rather than root.
Caller caller{.uid = static_cast<uid_t>(-1)};
bool gatherAgain = true;
// Once a record was lost, standard error has said so and later records do
// not wait for a full queue again.
bool lostOnce = false;

// The whole of a small file, or nullopt when it cannot be read.
std::optional<std::string> ReadSmallFile(const char* path) {
  base::Descriptor fd(open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) return std::nullopt;
  std::string text;
  char buf[4096];
  bool ok = true;
  while (text.size() < FILE_MAX_BYTES) {
    ssize_t got = read(fd.get(), buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ok = false;
    if (got <= 0) break;
    text.append(buf, static_cast<std::size_t>(got));
  }
  if (!ok) return std::nullopt;
  return text;
}

std::string WorkingDirectory() {
  std::string buf(PATH_MAX, '\0');
  while (getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE || buf.size() >= (1u << 20)) return "unknown";
    buf.resize(buf.size() * 2);
  }
  buf.resize(buf.find('\0'));
  return buf;
}

// Reads who the caller is, one file at a time, so that a single free
// descriptor is enough; false when a file could not be read. The command is
// set apart (SetCommand).
bool GatherCaller() {
  std::optional<std::string> passwd = ReadSmallFile("/etc/passwd");
  std::optional<std::string> name = passwd ? NameForUid(*passwd, caller.uid) : std::nullopt;
  caller.name = name ? *name : std::to_string(caller.uid);
  std::optional<std::string> login = ReadSmallFile("/proc/self/loginuid");
  caller.loginUid = login ? LoginUidText(*login) : "unknown";
  std::optional<std::string> stat = ReadSmallFile("/proc/self/stat");
  caller.terminal = stat ? TerminalFromStat(*stat) : "unknown";
  caller.workDir = WorkingDirectory();
  return passwd && login && stat;
}

std::string Timestamp() {
  time_t now = time(nullptr);
  tm local{};
  char text[32] = "";
  if (localtime_r(&now, &local) != nullptr) strftime(text, sizeof text, "%b %e %H:%M:%S", &local);
  return text;
}

// Sends one record, waiting at most `waitMs` (see SendRecord); the record's
// text is cut to fit one datagram. What the caller's start left unread (no
// descriptor was free then, before the privilege step restored the limit)
// is read again before the socket takes one.
template <typename Format>
Delivery Send(int priority, int waitMs, const sigset_t* waitMask, Format format) {
  if (!haveCommand) return Delivery::NoLogger;
  if (gatherAgain) {
    gatherAgain = false;
    GatherCaller();
  }
  base::Descriptor sock;
  int err = 0;
  Delivery delivery = ConnectLogger(LOG_SOCKET, &sock, &err);
  if (delivery == Delivery::NoLogger) return delivery;
  if (delivery == Delivery::Delivered) {
    std::string datagram = Header(priority, Timestamp(), getpid());
    datagram += format(caller, RECORD_MAX_BYTES - datagram.size());
    delivery = SendRecord(sock, datagram, waitMs, &err, waitMask);
  }
  if (delivery != Delivery::Lost || lostOnce) return delivery;
  lostOnce = true;
  std::string line = "tov_privileged_cmd: audit record lost: ";
  line += LOG_SOCKET;
  line += ": ";
  line += err == ETIMEDOUT ? std::string("the system log did not take it in time") : base::ErrnoText(err);
  line += '\n';
  int ignored = 0;
  base::WriteAll(STDERR_FILENO, line, &ignored);
  return delivery;
}

}  // namespace

void RememberCaller(uid_t callerUid) {
  caller.uid = callerUid;
  gatherAgain = !GatherCaller();
}

void SetCommand(std::string_view path) {
  haveCommand = true;
  caller.command = path;
}

bool RecordStart(std::string_view program, const std::vector<std::string>& argv,
                 std::string_view dir, const sigset_t* waitMask) {
  const Launch launch{program, argv, dir};
  return Send(PRIORITY_NOTICE, WAIT_FOREVER, waitMask, [&](const Caller& who, std::size_t max) {
           return StartRecord(who, launch, max);
         }) != Delivery::Cancelled;
}

void RecordEnd(std::string_view program, const std::vector<std::string>& argv,
               std::string_view dir, std::optional<int> exitCode, std::optional<int> termSignal) {
  const Launch launch{program, argv, dir};
  const Outcome outcome{exitCode, termSignal};
  const bool ok = exitCode && *exitCode == 0;
  // A handled signal interrupts the wait; the relay has remembered it, and
  // the record is still owed.
  while (Send(ok ? PRIORITY_NOTICE : PRIORITY_WARNING, WAIT_FOREVER, nullptr,
              [&](const Caller& who, std::size_t max) {
                return EndRecord(who, launch, outcome, max);
              }) == Delivery::Cancelled) {
  }
}

void RecordRefusal(std::string_view reason) {
  while (!reason.empty() && reason.back() == '\n') reason.remove_suffix(1);
  Send(PRIORITY_WARNING, lostOnce ? 0 : SEND_WAIT_MS, nullptr,
       [&](const Caller& who, std::size_t max) { return RefusalRecord(who, reason, max); });
}

}  // namespace audit
