// Where an unprivileged user may mount a file system of its own, decided by
// path, never by what is mounted at the moment of the check.
//
// A directory on the way to the helper script, or in the tree beside it,
// where a user may mount, is one the caller could cover with a file system
// of its own (files that claim root as their owner) after the walk, before
// the interpreter opens the script or imports a module by path. What is
// mounted there when the tool looks says nothing about a moment later: the
// caller can unmount, let the walk pass, and mount again. So the rule
// compares what the walk resolved with the places where users may mount:
//   - the mount points of /etc/fstab entries with the option user, users,
//     owner or group (with or without a value), read as mount(8) reads the
//     file and resolved as mount(8) resolves them. An element is refused
//     when its path is one of them, and when it is found under a mount
//     point's name in the very directory that holds that mount point: a bind
//     mount gives a directory a second path, and a mount made at one path
//     shows at the other where the two share their mounts. The directory
//     that holds a mount point is not covered by a mount there, so its
//     identity does not change with what the user mounts (where a user may
//     mount on that directory too, its own entry refuses it). A relative
//     mount point is resolved by mount(8) against the user's own directory,
//     so it stands for every path that ends with it;
//   - everything below /media and /run/media, where desktop mount helpers
//     (udisks2, pmount) mount a user's media on request under names the
//     request chooses.
// FUSE needs a mount point its user may write, which the walk refuses
// anyway.
#pragma once

#include <sys/stat.h>

#include <compare>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "staging/refusal.h"

namespace staging {

class UserMounts {
 public:
  // The mount points of `points` (as fstab gives them) resolved now: an
  // absolute one both as cleaned text and with the symbolic links of its
  // longest existing part followed, as mount(8) follows them.
  static UserMounts Resolve(const std::vector<std::string>& points);

  // Why a user may mount at `path` (absolute, as the walk resolved it),
  // found as `name` in the directory `holder` (nullptr when it was reached
  // otherwise, by ".." or as "/"), or nothing when no user may.
  std::optional<Reason> WhyUsersMayMountAt(std::string_view path,
                                           const struct stat* holder = nullptr,
                                           std::string_view name = {}) const;

 private:
  struct Holder {
    dev_t dev;
    ino_t ino;
    std::string name;
    auto operator<=>(const Holder&) const = default;
  };
  std::set<std::string, std::less<>> absolute_;
  std::set<Holder> holders_;  // the directory that holds each, and its name there
  std::vector<std::string> relative_;  // each with a leading "/", or "" for any path
};

// The mount points of the entries of fstab(5) text whose options let users
// mount, their octal escapes decoded.
std::vector<std::string> UserMountPointsOf(std::string_view fstab);

// Reads the fstab at `path`. A file that is missing or that root may not
// read gives empty text: no entry lets users mount. False with the system
// error in *errnum for any other failure.
bool ReadFstab(const char* path, std::string* text, int* errnum);

}  // namespace staging
