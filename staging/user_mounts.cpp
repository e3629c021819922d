#include "staging/user_mounts.h"

#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>

#include "base/fd_io.h"
#include "base/path.h"

namespace staging {

namespace {

// Every blank that mount(8) takes as a field's end, a line's \r included.
constexpr std::string_view FSTAB_BLANKS = " \t\r\v\f";

// The bases under which desktop mount helpers mount a user's media.
constexpr std::string_view MEDIA_BASES[] = {"/media/", "/run/media/"};

// `field` of an fstab line with each octal escape ("\040" for a space)
// turned into its byte; as mount(8) reads them, a first digit above 3 wraps
// ("\565" is "u").
std::string Unescape(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '7' &&
        field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                               (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

// The fields of an fstab line, split at blanks.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  while (true) {
    std::size_t start = line.find_first_not_of(FSTAB_BLANKS);
    if (start == std::string_view::npos) return fields;
    line.remove_prefix(start);
    std::size_t end = line.find_first_of(FSTAB_BLANKS);
    fields.push_back(line.substr(0, end));
    if (end == std::string_view::npos) return fields;
    line.remove_prefix(end);
  }
}

// Does the options field, its escapes decoded as mount(8) decodes them, let
// users mount? An option given a value ("user=name") counts as well.
bool LetsUsersMount(std::string_view field) {
  const std::string decoded = Unescape(field);
  std::string_view options = decoded;
  while (true) {
    std::size_t comma = options.find(',');
    std::string_view option = options.substr(0, comma);
    option = option.substr(0, option.find('='));
    if (option == "user" || option == "users" || option == "owner" || option == "group") {
      return true;
    }
    if (comma == std::string_view::npos) return false;
    options.remove_prefix(comma + 1);
  }
}

// `path` (absolute) with the symbolic links of its longest existing part
// followed and the rest cleaned: where mount(8) would mount, were the rest
// made.
std::string Resolved(const std::string& path) {
  std::string head = path;
  std::string rest;
  while (true) {
    std::unique_ptr<char, decltype(&free)> real(realpath(head.c_str(), nullptr), &free);
    if (real != nullptr) {
      std::string resolved = real.get();
      resolved.append(1, '/').append(rest);
      return base::CleanPath(resolved);
    }
    std::size_t slash = head.rfind('/');
    if (slash == std::string::npos || head == "/") return base::CleanPath(path);
    rest.insert(0, 1, '/');
    rest.insert(0, head, slash + 1);
    head.resize(slash == 0 ? 1 : slash);
  }
}

}  // namespace

UserMounts UserMounts::Resolve(const std::vector<std::string>& points) {
  UserMounts mounts;
  for (const std::string& point : points) {
    if (point.empty()) continue;
    const std::string clean = base::CleanPath(point);
    if (!point.starts_with('/')) {
      // Any directory the user may stand in, so any path ending with what
      // is left once the leading ".." are gone ("." ends every path).
      std::string_view tail = clean;
      while (tail == ".." || tail.starts_with("../")) tail.remove_prefix(std::min<std::size_t>(3, tail.size()));
      std::string suffix;
      if (!tail.empty() && tail != ".") suffix.append(1, '/').append(tail);
      mounts.relative_.push_back(std::move(suffix));
      continue;
    }
    mounts.absolute_.insert(clean);
    const std::string resolved = Resolved(point);
    mounts.absolute_.insert(resolved);
    const std::size_t slash = resolved.rfind('/');
    struct stat holder;
    if (resolved != "/" && stat(base::ParentPath(resolved).c_str(), &holder) == 0) {
      mounts.holders_.insert({holder.st_dev, holder.st_ino, resolved.substr(slash + 1)});
    }
  }
  return mounts;
}

std::optional<Reason> UserMounts::WhyUsersMayMountAt(std::string_view path,
                                                     const struct stat* holder,
                                                     std::string_view name) const {
  for (std::string_view base : MEDIA_BASES) {
    if (path.starts_with(base)) return Reason::RemovableMedia;
  }
  if (absolute_.contains(path)) return Reason::UserMountPoint;
  if (holder != nullptr &&
      holders_.contains({holder->st_dev, holder->st_ino, std::string(name)})) {
    return Reason::UserMountPoint;
  }
  for (const std::string& tail : relative_) {
    if (path.ends_with(tail)) return Reason::UserMountPoint;
  }
  return std::nullopt;
}

std::vector<std::string> UserMountPointsOf(std::string_view fstab) {
  std::vector<std::string> points;
  while (!fstab.empty()) {
    std::size_t newline = fstab.find('\n');
    std::vector<std::string_view> fields = Fields(fstab.substr(0, newline));
    fstab = newline == std::string_view::npos ? std::string_view() : fstab.substr(newline + 1);
    if (fields.size() < 4 || fields[0].starts_with('#') || !LetsUsersMount(fields[3])) continue;
    points.push_back(Unescape(fields[1]));
  }
  return points;
}

bool ReadFstab(const char* path, std::string* text, int* errnum) {
  text->clear();
  if (base::ReadFile(path, std::numeric_limits<std::size_t>::max(), text, errnum)) return true;
  text->clear();
  return *errnum == ENOENT || *errnum == EACCES;
}

}  // namespace staging
