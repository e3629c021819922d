#include "tovexec/lookup.h"

#include <sys/stat.h>

#include <cerrno>
#include <set>
#include <utility>

#include "base/errno_text.h"
#include "base/escape.h"

namespace tovexec {

namespace {

// Only root may have put a file there or changed it since: the file and its
// directory are owned by root and writable by nobody else. A directory that
// a group may write (Debian's old staff-writable /usr/local/bin comes first
// in the usual path) would let that group place a program that runs as
// root. Gives the rules `st` breaks, joined by " and ", or "" when none.
std::string Faults(const struct stat& st) {
  std::string faults;
  for (const auto& [broken, rule] : {std::pair{st.st_uid != 0, "not owned by root"},
                                     std::pair{(st.st_mode & S_IWGRP) != 0, "writable by group"},
                                     std::pair{(st.st_mode & S_IWOTH) != 0, "writable by others"}}) {
    if (!broken) continue;
    if (!faults.empty()) faults += " and ";
    faults += rule;
  }
  return faults;
}

// A candidate `st` (the file `candidate` resolves to, symbolic links
// followed) of the trusted search path is used if it is not a directory,
// has an execute bit, and root alone controls it and its directory `dir`.
// Gives why it is passed over: each rule the file breaks, then each one its
// directory breaks, naming the directory; "" when it is used.
std::string WhyPassedOver(std::string_view dir, const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return "a directory";
  if ((st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0) return "not executable";
  std::string why = Faults(st);
  struct stat dirSt;
  std::string dirFaults;
  if (stat(std::string(dir).c_str(), &dirSt) != 0) {
    dirFaults = "cannot be read: " + base::ErrnoText(errno);
  } else if (std::string faults = Faults(dirSt); !faults.empty()) {
    dirFaults = "is " + faults;
  }
  if (dirFaults.empty()) return why;
  if (!why.empty()) why += "; ";
  return why + "its directory " + base::EscapeHostile(dir) + " " + dirFaults;
}

}  // namespace

bool LookupProgram(std::string_view name, std::string_view searchPath, std::string* file,
                   std::string* why) {
  if (name.find('/') != std::string_view::npos) {
    *file = name;
    return true;
  }
  std::string passedOver;
  // Each file once, however many directories lead to it (on a merged-/usr
  // host /bin is /usr/bin): by the first path, with the first reason. That
  // path is the one to fix; a later one is tried all the same, as its
  // directory may be root's alone.
  std::set<std::pair<dev_t, ino_t>> listed;
  const std::string_view whole = searchPath;
  while (true) {
    size_t colon = searchPath.find(':');
    std::string_view dir = searchPath.substr(0, colon);
    std::string candidate(dir);
    candidate += '/';
    candidate += name;
    struct stat st;
    if (!dir.empty() && stat(candidate.c_str(), &st) == 0) {
      const std::string reason = WhyPassedOver(dir, st);
      if (reason.empty()) {
        *file = std::move(candidate);
        return true;
      }
      if (listed.insert({st.st_dev, st.st_ino}).second) {
        passedOver += passedOver.empty() ? ", passing over " : ", ";
        passedOver += base::EscapeHostile(candidate) + " (" + reason + ")";
      }
    }
    if (colon == std::string_view::npos) break;
    searchPath.remove_prefix(colon + 1);
  }
  if (why != nullptr) {
    *why = base::EscapeHostile(name) + " not found on the trusted search path " +
           base::EscapeHostile(whole) + passedOver;
  }
  return false;
}

}  // namespace tovexec
