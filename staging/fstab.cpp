#include "staging/user_mounts.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <charconv>
#include <deque>
#include <cerrno>
#include <limits>
#include <memory>

#include "base/descriptor.h"
#include "base/fd_io.h"
#include "base/path.h"
#include "staging/walk.h"

namespace staging {

namespace {

// What ends a field of an fstab line, as mount(8) reads it: a blank or a
// tab. Any other white space (\r, \v, \f) belongs to the field, as it
// does for mount(8), except at the end of a line, where it is dropped.
constexpr std::string_view FSTAB_BLANKS = " \t";
constexpr std::string_view LINE_END_SPACE = " \t\r\v\f";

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

// The fields of a line split at any of `blanks`, the white space at its
// end dropped.
std::vector<std::string_view> Fields(std::string_view line, std::string_view blanks) {
  line = line.substr(0, line.find_last_not_of(LINE_END_SPACE) + 1);
  std::vector<std::string_view> fields;
  while (true) {
    std::size_t start = line.find_first_not_of(blanks);
    if (start == std::string_view::npos) return fields;
    line.remove_prefix(start);
    std::size_t end = line.find_first_of(blanks);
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

// The id of the mount that what is open at `fd` lies on: statx's, or on a
// kernel without it (before 5.8) the one /proc/self/fdinfo gives.
std::optional<int> MountIdOf(int fd) {
  if (fd < 0) return std::nullopt;
  struct statx stx;
  if (statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &stx) == 0 && (stx.stx_mask & STATX_MNT_ID) != 0) {
    return static_cast<int>(stx.stx_mnt_id);
  }
  std::string info;
  int errnum = 0;
  if (!base::ReadFile(("/proc/self/fdinfo/" + std::to_string(fd)).c_str(), 4096, &info, &errnum)) {
    return std::nullopt;
  }
  const std::size_t at = info.find("mnt_id:");
  if (at == std::string::npos) return std::nullopt;
  std::size_t start = info.find_first_not_of(" \t", at + 7);
  int id = 0;
  if (start == std::string::npos ||
      std::from_chars(info.data() + start, info.data() + info.size(), id).ec != std::errc()) {
    return std::nullopt;
  }
  return id;
}

// Whether someone other than root could change where `path` (absolute)
// leads: an element on the way, a link followed, or a missing element's
// directory, that is not root's, or lies in a directory others may write
// (a sticky one aside, for an entry of root's).
bool OthersMayRepoint(const std::string& path) {
  std::deque<std::string> elements = Elements(path);
  std::string here = "/";
  struct stat dir;
  if (lstat("/", &dir) != 0) return true;
  int links = 0;
  while (!elements.empty()) {
    const std::string name = std::move(elements.front());
    elements.pop_front();
    if (name == "..") {
      here = base::ParentPath(here);
      if (lstat(here.c_str(), &dir) != 0) return true;
      continue;
    }
    const bool othersWrite = dir.st_uid != 0 || (dir.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    std::string next = here;
    if (next != "/") next.append(1, '/');
    next.append(name);
    struct stat st;
    if (lstat(next.c_str(), &st) != 0) return othersWrite;  // whoever may write here may make it
    if (othersWrite && !((dir.st_mode & S_ISVTX) != 0 && dir.st_uid == 0 && st.st_uid == 0)) {
      return true;
    }
    if (S_ISLNK(st.st_mode)) {
      if (st.st_uid != 0 || ++links > 40) return true;
      char target[PATH_MAX];
      const ssize_t size = readlink(next.c_str(), target, sizeof target - 1);
      if (size < 0) return true;
      const std::string text(target, static_cast<std::size_t>(size));
      const std::deque<std::string> expansion = Elements(text);
      elements.insert(elements.begin(), expansion.begin(), expansion.end());
      if (text.starts_with('/')) {
        here.assign(1, '/');  // (a string literal here trips a false -Wrestrict in GCC 12)
        if (lstat("/", &dir) != 0) return true;
      }
      continue;
    }
    here = std::move(next);
    dir = st;
  }
  return false;
}

}  // namespace

UserMounts UserMounts::Resolve(const std::vector<std::string>& points,
                               std::string_view mountinfo) {
  UserMounts mounts;
  mounts.mounts_ = ParseMountinfo(mountinfo);
  for (const std::string& point : points) {
    if (point.empty()) continue;
    const std::string clean = base::CleanPath(point);
    if (!point.starts_with('/')) {
      // Any directory the user may stand in, so any path ending with what
      // is left once the leading ".." are gone ("." ends every path).
      std::string_view tail = clean;
      while (tail == ".." || tail.starts_with("../")) {
        tail.remove_prefix(std::min<std::size_t>(3, tail.size()));
      }
      std::string suffix;
      if (!tail.empty() && tail != ".") suffix.append(1, '/').append(tail);
      mounts.relative_.push_back(std::move(suffix));
      continue;
    }
    mounts.absolute_.insert(clean);
    if (!mounts.movable_ && OthersMayRepoint(point)) mounts.movable_ = clean;
    const std::string resolved = Resolved(point);
    mounts.absolute_.insert(resolved);
    if (resolved == "/") continue;
    // Its place in its file system, from the directory that holds it.
    const std::string holder = base::ParentPath(resolved);
    base::Descriptor fd(open(holder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (std::optional<Identity> place = mounts.IdentityOf(fd.get(), holder)) {
      std::string inside = place->second;
      inside.append(resolved, holder == "/" ? 0 : holder.size());
      mounts.identities_.insert({place->first, base::CleanPath(inside)});
    }
    // And what each mount there (a bind the fstab names) shows elsewhere.
    for (const auto& [id, mount] : mounts.mounts_) {
      if (mount.mountPoint == resolved) mounts.identities_.insert({mount.dev, mount.root});
    }
  }
  return mounts;
}

std::optional<UserMounts::Identity> UserMounts::IdentityOf(int fd, std::string_view path) const {
  const std::optional<int> id = MountIdOf(fd);
  if (!id) return std::nullopt;
  const auto found = mounts_.find(*id);
  if (found == mounts_.end()) return std::nullopt;
  const Mount& mount = found->second;
  std::string_view below = path;
  if (mount.mountPoint != "/") {
    if (!path.starts_with(mount.mountPoint)) return std::nullopt;
    below.remove_prefix(mount.mountPoint.size());
    if (!below.empty() && !below.starts_with('/')) return std::nullopt;
  }
  std::string inside = mount.root;
  inside.append(1, '/').append(below);
  // The mount's device, not the file's: on btrfs every subvolume reports a
  // device of its own.
  return Identity{mount.dev, base::CleanPath(inside)};
}

std::optional<Reason> UserMounts::WhyUsersMayMountAt(std::string_view path, int fd) const {
  for (std::string_view base : MEDIA_BASES) {
    if (path.starts_with(base)) return Reason::RemovableMedia;
  }
  if (absolute_.contains(path)) return Reason::UserMountPoint;
  std::optional<Identity> place;
  if (fd >= 0 && !mounts_.empty()) {
    // A place the table of mounts does not hold cannot be told apart from
    // a user-mount point: refused, never let through.
    place = IdentityOf(fd, path);
    if (!place) return Reason::UnplacedMount;
    if (identities_.contains(*place)) return Reason::UserMountPoint;
  }
  for (const std::string& tail : relative_) {
    if (path.ends_with(tail) || (place && place->second.ends_with(tail))) {
      return Reason::UserMountPoint;
    }
  }
  return std::nullopt;
}

std::map<int, UserMounts::Mount> UserMounts::ParseMountinfo(std::string_view text) {
  // "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw"
  std::map<int, Mount> mounts;
  while (!text.empty()) {
    const std::size_t newline = text.find('\n');
    // The kernel escapes a space, tab, newline or backslash in a path; any
    // other byte stands as it is, so only a space ends a field.
    const std::vector<std::string_view> fields = Fields(text.substr(0, newline), " ");
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    if (fields.size() < 5) continue;
    int id = 0;
    unsigned major = 0, minor = 0;
    const std::string_view number = fields[2];
    const std::size_t colon = number.find(':');
    if (colon == std::string_view::npos ||
        std::from_chars(fields[0].data(), fields[0].data() + fields[0].size(), id).ec != std::errc() ||
        std::from_chars(number.data(), number.data() + colon, major).ec != std::errc() ||
        std::from_chars(number.data() + colon + 1, number.data() + number.size(), minor).ec !=
            std::errc()) {
      continue;
    }
    mounts[id] = {makedev(major, minor), Unescape(fields[3]), Unescape(fields[4])};
  }
  return mounts;
}

std::vector<std::string> UserMountPointsOf(std::string_view fstab) {
  std::vector<std::string> points;
  while (!fstab.empty()) {
    std::size_t newline = fstab.find('\n');
    std::vector<std::string_view> fields = Fields(fstab.substr(0, newline), FSTAB_BLANKS);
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
