// The walk from "/", shared by the path to the script and the tree beside
// it: one element at a time, as the kernel resolves a path, through
// descriptors of what was checked, accepting only what root alone can
// change (see staged_script.h for the rules and why).
#pragma once

#include <sys/stat.h>

#include <deque>
#include <string>
#include <string_view>

#include "base/descriptor.h"
#include "staging/refusal.h"

namespace staging {

// Where the walk stands: an element opened without following it (O_PATH),
// its path from "/", its attributes, and the directory it was found in.
struct Place {
  base::Descriptor fd;
  std::string path;
  struct stat st {};
  base::Descriptor foundIn;  // absent for "/" and for a place reached by ".."
  std::string name;          // its name in foundIn
};

// Fills place->st from its descriptor.
bool Stat(Place* place, Refusal* why);

// Whether the place lies on a file system whose files may decide what root
// runs, and not where users' removable media are mounted.
bool OnTrustedMount(const Place& place, Refusal* why);

// "/" as a place.
bool OpenRoot(Place* root, Refusal* why);

// May a name be looked up in directory `dir`, whose entry under that name
// is `entry`? Only if no one but root can change what the name refers to.
// `strict` leaves out the allowance for sticky directories.
bool MayLookUpIn(const Place& dir, const struct stat& entry, const std::string& entryPath,
                 bool strict, Refusal* why);

// Resolves `elements` from `here` as the kernel would, following only
// symbolic links owned by root, and leaves the last element in *end (the
// start itself when there are none). `strictLast`: the directory in which
// the last element is found is held to the strict rule. `links` counts the
// links followed, across calls that make one resolution.
bool Resolve(Place here, std::deque<std::string> elements, bool strictLast, int* links,
             Place* end, Refusal* why);

// A copy of `from` that Resolve may consume.
bool Duplicate(const Place& from, Place* to, Refusal* why);

}  // namespace staging
