#include "tovexec/lookup.h"

#include <sys/stat.h>

namespace tovexec {

namespace {

// Only root may have put the file there or changed it since: the file and
// its directory are owned by root and writable by nobody else. A directory
// that a group may write (Debian's old staff-writable /usr/local/bin comes
// first in the usual path) would let that group place a program that runs
// as root.
bool OwnedByRootAlone(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && st.st_uid == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// A candidate of the trusted search path is used if it exists (symbolic
// links followed), is not a directory, has an execute bit, and root alone
// controls it and its directory. Gives why it is passed over, or nullptr
// when it is used; "" for one that does not exist.
const char* WhyPassedOver(const std::string& dir, const std::string& candidate) {
  struct stat st;
  if (stat(candidate.c_str(), &st) != 0) return "";
  if (S_ISDIR(st.st_mode)) return "a directory";
  if ((st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0) return "not executable";
  if (!OwnedByRootAlone(candidate)) return "not owned by root, or writable by group or others";
  if (!OwnedByRootAlone(dir)) return "its directory is not owned by root, or is writable by group or others";
  return nullptr;
}

}  // namespace

bool LookupProgram(std::string_view name, std::string_view searchPath, std::string* file,
                   std::string* why) {
  if (name.find('/') != std::string_view::npos) {
    *file = name;
    return true;
  }
  std::string passedOver;
  const std::string_view whole = searchPath;
  while (true) {
    size_t colon = searchPath.find(':');
    std::string_view dir = searchPath.substr(0, colon);
    if (!dir.empty()) {
      std::string candidate(dir);
      candidate += '/';
      candidate += name;
      const char* reason = WhyPassedOver(std::string(dir), candidate);
      if (reason == nullptr) {
        *file = std::move(candidate);
        return true;
      }
      if (*reason != '\0') {
        passedOver += passedOver.empty() ? ", passing over " : ", ";
        passedOver += candidate + " (" + reason + ")";
      }
    }
    if (colon == std::string_view::npos) break;
    searchPath.remove_prefix(colon + 1);
  }
  if (why != nullptr) {
    *why = std::string(name) + " not found on the trusted search path " + std::string(whole) +
           passedOver;
  }
  return false;
}

}  // namespace tovexec
