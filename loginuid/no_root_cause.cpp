/*
 * Gathers what may have kept a set-user-id start from giving root and turns it into one line of
 * text. ReadPrivilegeFacts fills a PrivilegeFacts from /proc/self/status, by way of
 * ReadStatusFacts, and from the file behind /proc/self/exe. DescribeNoRootCause then judges that
 * struct alone. A status field that could not be read keeps its default, which names no cause.
 */
#include "loginuid/no_root_cause.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>

#include "base/descriptor.h"
#include "base/errno_text.h"
#include "base/escape.h"
#include "base/fd_io.h"

namespace loginuid {

namespace {

constexpr std::size_t STATUS_MAX_BYTES = 64 << 10;

// The value of the line "name:\tvalue" of a status text, or "" when absent.
std::string_view Field(std::string_view status, std::string_view name) {
  while (!status.empty()) {
    const std::size_t end = status.find('\n');
    // Without a final newline `end` is npos, and substr then takes the rest of the text as the
    // last line.
    std::string_view line = status.substr(0, end);
    status = end == std::string_view::npos ? std::string_view() : status.substr(end + 1);
    // The colon must follow the name directly, so "NoNewPrivsX:" does not match "NoNewPrivs"; the
    // size test comes first to keep the index in range.
    if (line.size() > name.size() && line.starts_with(name) && line[name.size()] == ':') {
      line.remove_prefix(name.size() + 1);
      // A value of blanks alone gives npos, which substr would answer by throwing; clamped to the
      // size, it gives an empty view.
      return line.substr(std::min(line.find_first_not_of(" \t"), line.size()));
    }
  }
  return {};
}

template <typename Number>
bool Parse(std::string_view text, Number* value, int base = 10) {
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), *value, base);
  // The whole text must be the number: "12x" is refused, though from_chars has by then stored 12.
  // Callers therefore parse into a local and copy it only on success.
  return !text.empty() && ec == std::errc() && ptr == text.data() + text.size();
}

std::string Octal(mode_t mode) {
  char text[8];
  auto [ptr, ec] = std::to_chars(text, text + sizeof text, static_cast<unsigned>(mode & 07777), 8);
  std::string out(text, ptr);
  // Pads to four digits: 0750 converts to "750" and comes out as "0750", while 04755 already fills
  // them.
  return std::string(out.size() < 4 ? 4 - out.size() : 0, '0') + out;
}

}  // namespace

void ReadStatusFacts(std::string_view status, PrivilegeFacts* facts) {
  int flag = 0;
  if (Parse(Field(status, "NoNewPrivs"), &flag)) facts->noNewPrivs = flag != 0;
  long tracer = 0;
  if (Parse(Field(status, "TracerPid"), &tracer)) facts->tracerPid = tracer;
  std::uint64_t bounding = 0;
  if (Parse(Field(status, "CapBnd"), &bounding, 16)) facts->boundingSet = bounding;
}

PrivilegeFacts ReadPrivilegeFacts() {
  PrivilegeFacts facts;
  std::string status;
  int err = 0;
  if (base::ReadFile("/proc/self/status", STATUS_MAX_BYTES, &status, &err)) ReadStatusFacts(status, &facts);
  std::string path(PATH_MAX, '\0');
  const ssize_t len = readlink("/proc/self/exe", path.data(), path.size());
  // readlink adds no terminating NUL, so its result alone tells where the path ends.
  if (len > 0) facts.executable = path.substr(0, static_cast<std::size_t>(len));
  // O_PATH: the file is examined, not read, so its mode need not let the
  // caller read it.
  base::Descriptor exe(open("/proc/self/exe", O_PATH | O_CLOEXEC));
  struct stat st;
  struct statvfs fs;
  if (exe.get() < 0 || fstat(exe.get(), &st) != 0 || fstatvfs(exe.get(), &fs) != 0) {
    facts.executableError = errno;
    return facts;
  }
  facts.owner = st.st_uid;
  facts.mode = st.st_mode;
  facts.nosuidMount = (fs.f_flag & ST_NOSUID) != 0;
  return facts;
}

std::string DescribeNoRootCause(const PrivilegeFacts& facts) {
  const std::string exe =
      facts.executable.empty() ? std::string("the tool's file") : base::EscapeHostile(facts.executable);
  std::string causes;
  auto add = [&causes](const std::string& cause) {
    if (!causes.empty()) causes += "; ";
    causes += cause;
  };
  if (facts.noNewPrivs) {
    add("no_new_privs is set (NoNewPrivs: 1 in /proc/self/status): the kernel does not honour "
        "the set-user-id bit");
  }
  if (facts.tracerPid != 0) {
    add("the tool is traced by process " + std::to_string(facts.tracerPid) +
        " (TracerPid in /proc/self/status): the kernel does not honour the set-user-id bit");
  }
  if (facts.executableError != 0) {
    add(exe + " could not be examined: " + base::ErrnoText(facts.executableError));
  } else {
    // Judged only when the file was examined: after a failure `mode` is still 0 and would pass for
    // a missing set-user-id bit.
    if (facts.owner != 0 || (facts.mode & S_ISUID) == 0) {
      add(exe + " is not set-user-id root (owner " + std::to_string(facts.owner) + ", mode " +
          Octal(facts.mode) + ")");
    }
    if (facts.nosuidMount) add(exe + " is on a file system mounted nosuid");
  }
  const bool setuid = (facts.boundingSet >> CAP_SETUID) & 1, setgid = (facts.boundingSet >> CAP_SETGID) & 1;
  if (!setuid || !setgid) {
    add(std::string(!setuid && !setgid ? "CAP_SETUID and CAP_SETGID are" : !setuid ? "CAP_SETUID is" : "CAP_SETGID is") +
        " not in the capability bounding set (CapBnd in /proc/self/status)");
  }
  if (!causes.empty()) return causes;
  return "none of the causes the tool can see: no_new_privs is not set, the tool is not traced, " + exe +
         " is set-user-id root and not on a nosuid mount, and the capability bounding set holds "
         "CAP_SETUID and CAP_SETGID";
}

}  // namespace loginuid
