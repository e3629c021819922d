// Opens the helper script and its work directory only through a path that
// no one but root can change, and checks the tree beside the script.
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
// nothing lies where users' removable media are mounted, and the kernel's
// own resolution of the relative path must reach the file that was checked.
// (Where /etc/fstab lets users mount, no tree is trusted at all: fstab.h.)
//
// Everything beneath the script's directory, from which the interpreter
// imports, must be root's too: see tree_beside.h. The walk itself is in
// walk.h, the reasons in refusal.h.
#pragma once

#include <string>
#include <string_view>

#include "base/descriptor.h"
#include "staging/refusal.h"

namespace staging {

struct StagedScript {
  base::Descriptor dir;        // the work directory (O_PATH): the interpreter's cwd
  base::Descriptor script;     // the script, open for reading at offset 0
  base::Descriptor scriptDir;  // the directory that holds it (O_PATH)
  // Their paths as the walk resolved them from "/": every "." and ".."
  // taken, every symbolic link followed.
  std::string dirPath;
  std::string scriptPath;
};

// Resolves `workDir` (relative to the current directory when not absolute)
// and then `relPath` inside it, and opens the script. On success fills
// *out. On failure fills *why and returns false; nothing was opened for
// reading then.
bool OpenStagedScript(std::string_view workDir, std::string_view relPath, StagedScript* out,
                      Refusal* why);

}  // namespace staging
