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
//     when its path is one of them, and when it is the very directory of one
//     of them reached another way: a bind mount gives a directory a second
//     path (its root may be the mount point itself), and a mount made at one
//     path shows at the other where the two share their mounts. A directory
//     is known by its file system and its path within that file system (the
//     root of the mount it lies on, from /proc/self/mountinfo, and its path
//     below that mount), which no bind changes. A mount point's own is taken
//     from the directory that holds it, which a mount at the mount point
//     does not cover (where a user may mount on that directory too, its own
//     entry refuses it), and from each mount found there. A relative mount
//     point is resolved by mount(8) against the user's own directory, so it
//     stands for every path, and every path within a file system, that ends
//     with it;
//   - everything below /media and /run/media, where desktop mount helpers
//     (udisks2, pmount) mount a user's media on request under names the
//     request chooses.
// FUSE needs a mount point its user may write, which the walk refuses
// anyway.
#pragma once

#include <sys/stat.h>

#include <map>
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
  // longest existing part followed, as mount(8) follows them, and known by
  // its place in its file system, from `mountinfo` (the text of
  // /proc/self/mountinfo).
  static UserMounts Resolve(const std::vector<std::string>& points,
                            std::string_view mountinfo = {});

  // Why a user may mount at what is open at `fd` (O_PATH), whose path the
  // walk resolved as `path`, or nothing when no user may. With a table of
  // mounts, a place it cannot find there is refused too (a mount made since,
  // a path that is not below its mount point).
  std::optional<Reason> WhyUsersMayMountAt(std::string_view path, int fd = -1) const;

  // A mount point, among those that let users mount, whose path someone
  // other than root may change (an element of it, or a link on the way, not
  // root's or in a directory others may write): mount(8) follows its links
  // when a user mounts there, so it may be made to lead to any directory,
  // the staging tree included. Nothing is trusted while there is one.
  const std::optional<std::string>& MovablePoint() const { return movable_; }

  // Where a directory lies within its file system: mountinfo's root of the
  // mount it lies on (by the mount's id), then its path below that mount.
  struct Mount {
    dev_t dev;
    std::string root;
    std::string mountPoint;
  };
  // The mounts of a mountinfo text, by id; escapes ("\040") decoded.
  static std::map<int, Mount> ParseMountinfo(std::string_view text);

 private:
  using Identity = std::pair<dev_t, std::string>;
  // The identity of what is open at `fd`, whose path is `path`: the device
  // of its mount, and its path within the file system; or nothing.
  std::optional<Identity> IdentityOf(int fd, std::string_view path) const;

  std::set<std::string, std::less<>> absolute_;
  std::map<int, Mount> mounts_;
  std::set<Identity> identities_;  // each mount point's, and each mount's on one
  std::optional<std::string> movable_;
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
