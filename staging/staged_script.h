// Opens the helper script and its work directory only through a path that
// no one but root can change.
//
// The script is verified and then run by the interpreter, which opens it by
// its relative path from the work directory and imports the modules beside
// it. Both happen as root, so the file verified must be the file run, and
// the directory it runs from must be root's. The walk below resolves the
// path one element at a time from "/", as the kernel does, and accepts it
// only when every directory passed through is owned by root and not
// writable by group or others, and every symbolic link followed is root's.
// A world-writable directory with the sticky bit (such as /tmp) may be
// passed through when the next element in it is owned by root: nobody else
// can then rename or remove that element. The work directory and the
// script's own directory never get that allowance. Nothing on /proc is
// walked through (its links lead elsewhere than their text says), nothing
// on a nosuid mount is trusted (whoever made the mount chose its owners),
// no directory is one where /etc/fstab lets users mount (they could mount
// there after the check, before the interpreter imports by path),
// everything beneath the script's directory, from which the interpreter
// imports, must be root's too, and the kernel's own resolution of the
// relative path must reach the file that was checked.
#pragma once

#include <sys/types.h>

#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "base/descriptor.h"

namespace staging {

struct StagedScript {
  base::Descriptor dir;     // the work directory (O_PATH): the interpreter's cwd
  base::Descriptor script;  // the script, open for reading at offset 0
  // Their paths as the walk resolved them from "/": every "." and ".."
  // taken, every symbolic link followed.
  std::string dirPath;
  std::string scriptPath;
};

// Why the walk stopped. Either a system error (`errnum`; `path` then names
// where, as far as the walk resolved it followed by the rest of the path
// as given, or is empty when nothing was resolved), or an element that
// fails the rules: `path` names it as resolved from "/", `reason` says
// what is wrong with it ("is not owned by root", "is writable by group or
// others", "is on a nosuid mount", "is not a regular file", ...).
struct Refusal {
  int errnum = 0;
  std::string path;
  std::string reason;
};

// Files and directories as (device, inode).
using FileIds = std::set<std::pair<dev_t, ino_t>>;

// The mount points of the entries of `fstab` (an fstab(5) file) that let
// users mount there: those with option user, users, owner or group. Each
// is stat'ed, following links; one that does not exist is left out, and so
// is everything when `fstab` is missing or unreadable. Any other error
// fills *why and returns false.
bool LoadUserMountPoints(const char* fstab, FileIds* out, Refusal* why);

// Resolves `workDir` (relative to the current directory when not absolute)
// and then `relPath` inside it. On success fills *out. On failure fills
// *why and returns false; nothing was opened for reading then. `fstab`
// names the mount points users may mount on (see LoadUserMountPoints):
// tests give their own.
bool OpenStagedScript(std::string_view workDir, std::string_view relPath, StagedScript* out,
                      Refusal* why, const char* fstab = "/etc/fstab");

}  // namespace staging
