#include "staging/tree_beside.h"

#include <dirent.h>
#include <fcntl.h>

#include <cerrno>
#include <memory>
#include <set>
#include <utility>

#include "base/path.h"
#include "staging/walk.h"

namespace staging {

using base::Descriptor;
using base::Join;

namespace {

// What the walk of the tree beside the script has seen so far.
struct TreeWalk {
  int entries = 0;
  std::set<std::pair<dev_t, ino_t>> walked;  // directories, each walked once
};

bool WalkTree(const Place& dir, int depth, TreeWalk* walk, Refusal* why);

// An entry of the tree, or the target of a link in it: root's, writable by
// no group or other (a link's own mode means nothing), on a trusted mount.
// A directory is walked in turn.
bool TreeEntryIsRoots(const Place& entry, int depth, TreeWalk* walk, Refusal* why) {
  if (!OnTrustedMount(entry, why)) return false;
  if (entry.st.st_uid != 0) return Refuse(entry.path, Reason::NotOwnedByRoot, why);
  if (!S_ISLNK(entry.st.st_mode) && (entry.st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return Refuse(entry.path, Reason::WritableByOthers, why);
  }
  return !S_ISDIR(entry.st.st_mode) || WalkTree(entry, depth + 1, walk, why);
}

// Entry `name` of `dir`. A symbolic link is followed as Resolve follows
// one (root's links only, every directory on the way root's), and what it
// leads to is held to the same rule as the entry itself.
bool CheckTreeEntry(const Place& dir, const char* name, int depth, TreeWalk* walk, Refusal* why) {
  if (++walk->entries > MAX_TREE_ENTRIES) {
    return Refuse(dir.path, Reason::TooManyEntries, why);
  }
  Place entry;
  entry.fd = Descriptor(openat(dir.fd.get(), name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (entry.fd.get() < 0) return Fail(errno, Join(dir.path, name), why);
  entry.path = Join(dir.path, name);
  if (!Stat(&entry, why) || !TreeEntryIsRoots(entry, depth, walk, why)) return false;
  if (!S_ISLNK(entry.st.st_mode)) return true;
  Place from, target;
  int links = 0;
  if (!Duplicate(dir, &from, why)) return false;
  if (!Resolve(std::move(from), {name}, true, &links, &target, why)) {
    // A link that leads nowhere is named itself, not where it points.
    if (why->errnum != 0) why->path = entry.path;
    return false;
  }
  return TreeEntryIsRoots(target, depth, walk, why);
}

struct DirectoryCloser {
  void operator()(DIR* stream) const { closedir(stream); }
};

// Python imports from the script's directory whatever it finds there:
// modules, packages and namespace packages at any depth, compiled modules
// in __pycache__, extension modules, the data files they read. All of it
// must be root's, as the script is. Each directory is read through a
// descriptor of the very directory that was checked.
bool WalkTree(const Place& dir, int depth, TreeWalk* walk, Refusal* why) {
  if (!walk->walked.emplace(dir.st.st_dev, dir.st.st_ino).second) return true;
  if (depth > MAX_TREE_DEPTH) {
    return Refuse(dir.path, Reason::TooDeep, why);
  }
  Descriptor fd(openat(dir.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return Fail(errno, dir.path, why);
  std::unique_ptr<DIR, DirectoryCloser> stream(fdopendir(fd.get()));
  if (stream == nullptr) return Fail(errno, dir.path, why);
  fd.Release();  // the stream owns it now
  while (true) {
    errno = 0;
    const dirent* entry = readdir(stream.get());
    if (entry == nullptr) return errno == 0 ? true : Fail(errno, dir.path, why);
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (!CheckTreeEntry(dir, entry->d_name, depth, walk, why)) return false;
  }
}

}  // namespace

bool TreeBesideIsRoots(const StagedScript& staged, Refusal* why) {
  Place dir;
  dir.path = base::ParentPath(staged.scriptPath);
  dir.fd = Descriptor(fcntl(staged.scriptDir.get(), F_DUPFD_CLOEXEC, 0));
  if (dir.fd.get() < 0) return Fail(errno, dir.path, why);
  TreeWalk walk;
  return Stat(&dir, why) && WalkTree(dir, 0, &walk, why);
}

}  // namespace staging
