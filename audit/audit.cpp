#include "audit/audit.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "audit/log_socket.h"
#include "audit/record.h"
#include "audit/run_id.h"
#include "base/descriptor.h"
#include "base/errno_text.h"
#include "base/fd_io.h"

namespace audit {

namespace {

constexpr std::size_t FILE_MAX_BYTES = 16 << 20;

bool haveCommand = false;
// Who the records are about: the uid from RememberCaller (until then no
// user, rather than root), the rest read at the first record. A run that
// records nothing (help, completion) reads nothing.
Caller caller{.uid = static_cast<uid_t>(-1)};
bool callerRead = false;
// Once a record was lost, standard error has said so and a refusal no
// longer waits for a full queue.
bool lostOnce = false;

// The whole of a small file, or nullopt when it cannot be read.
std::optional<std::string> ReadSmallFile(const char* path) {
  std::string text;
  int err = 0;
  if (!base::ReadFile(path, FILE_MAX_BYTES, &text, &err)) return std::nullopt;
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
// descriptor is enough, and makes the run id that every record of this
// process carries. The command is set apart (SetCommand).
void GatherCaller() {
  caller.runId = NewRunId();
  std::optional<std::string> passwd = ReadSmallFile("/etc/passwd");
  std::optional<std::string> name = passwd ? NameForUid(*passwd, caller.uid) : std::nullopt;
  caller.name = name ? *name : std::to_string(caller.uid);
  std::optional<std::string> login = ReadSmallFile("/proc/self/loginuid");
  caller.loginUid = login ? LoginUidText(*login) : "unknown";
  std::optional<std::string> stat = ReadSmallFile("/proc/self/stat");
  caller.terminal = stat ? TerminalFromStat(*stat) : "unknown";
  caller.workDir = WorkingDirectory();
}

std::string Timestamp() {
  time_t now = time(nullptr);
  tm local{};
  char text[32] = "";
  if (localtime_r(&now, &local) != nullptr) strftime(text, sizeof text, "%b %e %H:%M:%S", &local);
  return text;
}

// Sends one record, waiting at most `waitMs` (see SendRecord); the record's
// text is cut to fit one datagram. The first one reads who the caller is,
// before the socket takes a descriptor.
template <typename Format>
Delivery Send(int priority, int waitMs, const sigset_t* waitMask, Format format) {
  if (!haveCommand) return Delivery::NoLogger;
  if (!callerRead) {
    callerRead = true;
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

void RememberCaller(uid_t callerUid) { caller.uid = callerUid; }

void SetCommand(std::string_view path, const std::vector<std::string>& ignoredWords) {
  haveCommand = true;
  caller.command = path;
  caller.ignoredWords = ignoredWords;
}

bool RecordStart(std::string_view program, const std::vector<std::string>& argv,
                 std::string_view dir, const sigset_t* waitMask) {
  const Launch launch{program, argv, dir};
  return Send(PRIORITY_NOTICE, WAIT_FOREVER, waitMask, [&](const Caller& who, std::size_t max) {
           return StartRecord(who, launch, max);
         }) != Delivery::Cancelled;
}

void RecordEnd(std::string_view program, const std::vector<std::string>& argv,
               std::string_view dir, std::optional<int> exitCode, std::optional<int> termSignal,
               std::string_view cause) {
  const Launch launch{program, argv, dir};
  const Outcome outcome{exitCode, termSignal, cause};
  const bool ok = exitCode && *exitCode == 0;
  // A handled signal the mask lets through would cut the wait short; the
  // record is still owed, so the wait goes on. (The runner holds the
  // signals blocked here, so this is the contract, not its usual path.)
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
