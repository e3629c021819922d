#include "tovexec/environment.h"

#include <unistd.h>

#include <cctype>
#include <climits>
#include <unordered_map>

#include "loginuid/loginuid.h"

namespace tovexec {

namespace {

std::string_view NameOf(std::string_view entry) { return entry.substr(0, entry.find('=')); }

bool AllowedName(std::string_view name) {
  return name == "TERM" || name == "LANG" || name == "LANGUAGE" || name == "TZ" ||
         name.starts_with("LC_");
}

}  // namespace

std::vector<std::string> FoldEnvironment(const char* const* env) {
  std::vector<std::string> out;
  std::unordered_map<std::string_view, size_t> place;  // name -> index in out
  for (; env != nullptr && *env != nullptr; ++env) {
    std::string_view entry = *env;
    size_t eq = entry.find('=');
    if (eq == std::string_view::npos) {
      out.emplace_back(entry);
      continue;
    }
    auto [it, added] = place.try_emplace(entry.substr(0, eq), out.size());
    if (added) {
      out.emplace_back(entry);
    } else {
      out[it->second] = entry;
    }
  }
  return out;
}

// The rules sudo applies to the same names: no "/" or "%" in a locale or
// terminal name (a path would make the C library or curses read a file of
// the caller's choosing, a "%" would reach format strings); a time zone may
// name a file only below the system's zone directory, without a ".." element,
// in printable characters without spaces, and shorter than a path may be.
bool SafeLocaleValue(std::string_view value) {
  return value.find_first_of("/%") == std::string_view::npos;
}

bool SafeTimeZone(std::string_view value) {
  if (value.starts_with(':')) value.remove_prefix(1);
  constexpr std::string_view ZONE_DIR = "/usr/share/zoneinfo/";
  if (value.starts_with('/') && !value.starts_with(ZONE_DIR)) return false;
  if (value.size() >= PATH_MAX) return false;
  for (char c : value) {
    if (!std::isprint(static_cast<unsigned char>(c)) || c == ' ') return false;
  }
  for (std::string_view rest = value;;) {
    size_t slash = rest.find('/');
    if (rest.substr(0, slash) == "..") return false;
    if (slash == std::string_view::npos) return true;
    rest.remove_prefix(slash + 1);
  }
}

std::vector<std::string> AllowlistEnvironment(const std::vector<std::string>& folded,
                                              std::string_view trustedPath) {
  std::vector<std::string> env;
  for (const std::string& entry : folded) {
    size_t eq = entry.find('=');
    if (eq == std::string::npos) continue;
    std::string_view name = NameOf(entry);
    std::string_view value = std::string_view(entry).substr(eq + 1);
    if (!AllowedName(name)) continue;
    if (name == "TZ" ? !SafeTimeZone(value) : !SafeLocaleValue(value)) continue;
    env.push_back(entry);
  }
  // An empty PATH is read by shells as the working directory: a child given
  // no search path gets no PATH at all rather than that one.
  if (!trustedPath.empty()) env.push_back("PATH=" + std::string(trustedPath));
  for (const char* fixed : {"HOME=/root", "USER=root", "LOGNAME=root", "SHELL=/bin/sh"}) {
    env.emplace_back(fixed);
  }
  return env;
}

std::vector<std::string> ChildEnvironment(std::string_view searchPath) {
  std::vector<std::string> env = FoldEnvironment(environ);
  if (loginuid::StartedSetUserId()) env = AllowlistEnvironment(env, searchPath);
  return env;
}

}  // namespace tovexec
