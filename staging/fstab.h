// Where /etc/fstab lets a user mount, and why no staging tree is trusted
// while it does.
//
// mount(8) mounts an entry whose options let a user mount (user, users,
// owner, group, with or without a value) for any user it lets, and udisks2
// does the same for an entry with x-udisks-auth. Such a mount covers a
// directory with the user's own file system, files that claim root as their
// owner, at a moment the user picks: after the tool has checked the staging
// tree, before the interpreter opens the script or imports a module by path.
// Which directories one entry can reach cannot be told by looking: mount(8)
// follows the links of the mount point's path, a bind mount gives a
// directory a second path, and what a user mounts at one entry changes
// where another below it leads. So while the file holds one such entry, no
// tree is trusted: the refusal names the first, and the remedy is to take
// the option out of it (the installer's cdrom line is the usual one).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "staging/refusal.h"

namespace staging {

// The text of an fstab file, and whether users other than root may read it
// (and so may learn its mount points from it).
struct FstabText {
  std::string text;
  bool othersMayRead = true;
};

// Reads the fstab at `path`. A missing file holds no entry. False with the
// system error in *errnum for any other failure.
bool ReadFstab(const char* path, FstabText* out, int* errnum);

// The mount points of the entries of fstab(5) text whose options let a user
// mount, as mount(8) reads them (octal escapes decoded), in the file's order.
std::vector<std::string> UserMountPointsOf(std::string_view fstab);

// False, with *why naming the first such mount point, while `fstab` lets a
// user mount anywhere.
bool LetsNoUserMount(std::string_view fstab, Refusal* why);

}  // namespace staging
