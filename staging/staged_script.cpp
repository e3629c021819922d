#include "staging/staged_script.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <memory>
#include <set>
#include <utility>

#include "base/path.h"
namespace staging {

using base::Descriptor;

namespace {

// The kernel's own limit on symbolic links followed in one resolution.
constexpr int MAX_SYMLINKS = 40;

// How much the tree beside the script may hold: far more than any helper's
// modules, little enough that a check of all of it stays quick.
constexpr int MAX_TREE_ENTRIES = 10000;
constexpr int MAX_TREE_DEPTH = 16;
// (Their refusal texts name both numbers as literals: the manual page's
// list of refusals is checked against those texts.)

// Where the walk stands: an element opened without following it (O_PATH),
// its path from "/", its attributes, and the directory it was found in.
struct Place {
  Descriptor fd;
  std::string path;
  struct stat st {};
  Descriptor foundIn;  // absent for "/" and for a place reached by ".."
  std::string name;    // its name in foundIn
};

bool Fail(int errnum, Refusal* why) {
  why->errnum = errnum;
  return false;
}

// A system error at `path`: as far as the walk resolved it, then the rest.
bool Fail(int errnum, std::string path, Refusal* why) {
  why->path = std::move(path);
  return Fail(errnum, why);
}

bool Refuse(std::string path, std::string reason, Refusal* why) {
  why->errnum = 0;
  why->path = std::move(path);
  why->reason = std::move(reason);
  return false;
}

std::string Join(const std::string& dir, std::string_view name) {
  std::string path = dir;
  if (!path.ends_with('/')) path += '/';
  path += name;
  return path;
}

// `path`, then each of `rest`.
std::string Join(std::string path, const std::deque<std::string>& rest) {
  for (const std::string& element : rest) path = Join(path, element);
  return path;
}

// The non-empty elements of a path other than ".", in order.
std::deque<std::string> Elements(std::string_view path) {
  std::deque<std::string> elements;
  while (!path.empty()) {
    std::size_t slash = path.find('/');
    std::string_view element = path.substr(0, slash);
    if (!element.empty() && element != ".") elements.emplace_back(element);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return elements;
}

bool Stat(Place* place, Refusal* why) {
  if (fstat(place->fd.get(), &place->st) != 0) return Fail(errno, place->path, why);
  return true;
}

// Is the file system under `fd` one whose files may decide what root runs?
// /proc holds links whose text names one thing while the kernel follows
// them to another (a process's cwd, its open descriptors: /proc/self/cwd
// names the caller's directory in the tool's view of the mounts, but leads
// to the directory itself, which may lie in a namespace of the caller's).
// The walk reads a link's text, so nothing on /proc is walked through.
// On a nosuid mount a file's owner is whatever its maker wrote: every mount
// an unprivileged user can make is nosuid (mount(8)'s user option, udisks,
// fusermount), and the kernel itself grants no privilege from files there.
// The walk descends from "/" and stops at the first element on such a
// mount, so the path it names is the mount's root, where the mount sits.
// Nor may the place be one where users may mount (see user_mounts.h): the
// caller could mount a file system of its own there once the check is done,
// before the interpreter finds its modules by path. That is decided by the
// place's path, whatever is mounted there now.
// `holder`: the directory `place` was found in under `name`, when it was
// found by name.
bool OnTrustedMount(const Place& place, const UserMounts& userMounts, Refusal* why,
                    const Place* holder = nullptr, std::string_view name = {}) {
  struct statfs fs;
  if (fstatfs(place.fd.get(), &fs) != 0) return Fail(errno, place.path, why);
  if (fs.f_type == PROC_SUPER_MAGIC) return Refuse(place.path, "is on the proc file system", why);
  if ((fs.f_flags & ST_NOSUID) != 0) return Refuse(place.path, "is on a nosuid mount", why);
  if (const char* reason = userMounts.WhyUsersMayMountAt(
          place.path, holder == nullptr ? nullptr : &holder->st, name)) {
    return Refuse(place.path, reason, why);
  }
  return true;
}

bool OpenRoot(const UserMounts& userMounts, Place* root, Refusal* why) {
  root->fd = Descriptor(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (root->fd.get() < 0) return Fail(errno, why);
  root->path.assign(1, '/');  // (a string literal here trips a false -Wrestrict in GCC 12)
  return Stat(root, why) && OnTrustedMount(*root, userMounts, why);
}

// May a name be looked up in directory `dir`, whose entry under that name
// is `entry`? Only if no one but root can change what the name refers to.
// `strict` (for the work directory and the script's directory) leaves out
// the allowance for sticky directories: the interpreter runs in the one and
// imports from the other, so nobody else may add a file there either.
bool MayLookUpIn(const Place& dir, const struct stat& entry, const std::string& entryPath,
                 bool strict, Refusal* why) {
  if (dir.st.st_uid != 0) return Refuse(dir.path, "is not owned by root", why);
  if ((dir.st.st_mode & (S_IWGRP | S_IWOTH)) == 0) return true;
  if (strict || (dir.st.st_mode & S_ISVTX) == 0) {
    return Refuse(dir.path, "is writable by group or others", why);
  }
  if (entry.st_uid != 0) return Refuse(entryPath, "is not owned by root", why);
  return true;
}

// Resolves `elements` from `here` as the kernel would, following only
// symbolic links owned by root, and leaves the last element in *end (the
// start itself when there are none). A symbolic link's target is resolved
// from its own directory, or from "/" when absolute. `strictLast`: the
// directory in which the last element is found is held to the strict rule.
bool Resolve(Place here, std::deque<std::string> elements, bool strictLast, int* links,
             const UserMounts& userMounts, Place* end, Refusal* why) {
  while (!elements.empty()) {
    std::string name = std::move(elements.front());
    elements.pop_front();
    if (name == "..") {
      // The physical parent, as the kernel takes it; it is checked like
      // any other directory when a name is looked up in it.
      Place parent;
      parent.fd = Descriptor(openat(here.fd.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (parent.fd.get() < 0) return Fail(errno, why);
      parent.path = base::ParentPath(here.path);
      if (!Stat(&parent, why) || !OnTrustedMount(parent, userMounts, why)) return false;
      here = std::move(parent);
      continue;
    }
    Place next;
    next.fd = Descriptor(openat(here.fd.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (next.fd.get() < 0) return Fail(errno, Join(Join(here.path, name), elements), why);
    next.path = Join(here.path, name);
    if (!Stat(&next, why) || !OnTrustedMount(next, userMounts, why, &here, name)) return false;
    bool strict = strictLast && elements.empty();
    if (!MayLookUpIn(here, next.st, next.path, strict, why)) return false;
    if (S_ISLNK(next.st.st_mode)) {
      if (next.st.st_uid != 0) {
        return Refuse(next.path, "is a symbolic link not owned by root", why);
      }
      if (++*links > MAX_SYMLINKS) return Fail(ELOOP, Join(Join(here.path, name), elements), why);
      char target[PATH_MAX];
      ssize_t size = readlinkat(next.fd.get(), "", target, sizeof target);
      if (size < 0) return Fail(errno, why);
      if (static_cast<std::size_t>(size) == sizeof target) return Fail(ENAMETOOLONG, why);
      std::string_view text(target, static_cast<std::size_t>(size));
      std::deque<std::string> expansion = Elements(text);
      elements.insert(elements.begin(), expansion.begin(), expansion.end());
      if (text.starts_with('/')) {
        Place root;
        if (!OpenRoot(userMounts, &root, why)) return false;
        here = std::move(root);
      }
      continue;
    }
    if (!elements.empty() && !S_ISDIR(next.st.st_mode)) {
      return Fail(ENOTDIR, Join(next.path, elements), why);
    }
    next.foundIn = std::move(here.fd);
    next.name = std::move(name);
    here = std::move(next);
  }
  *end = std::move(here);
  return true;
}

// Opens the checked script for reading, by its name in its checked
// directory, without following a link and without blocking; it must still
// be the file that was checked.
bool OpenForReading(const Place& script, Descriptor* out, Refusal* why) {
  Descriptor fd(openat(script.foundIn.get(), script.name.c_str(),
                       O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) return Fail(errno, why);
  struct stat st;
  if (fstat(fd.get(), &st) != 0) return Fail(errno, why);
  if (st.st_dev != script.st.st_dev || st.st_ino != script.st.st_ino) {
    return Refuse(script.path, "was replaced while it was checked", why);
  }
  *out = std::move(fd);
  return true;
}

// A copy of `from` that Resolve may consume.
bool Duplicate(const Place& from, Place* to, Refusal* why) {
  to->fd = Descriptor(fcntl(from.fd.get(), F_DUPFD_CLOEXEC, 0));
  if (to->fd.get() < 0) return Fail(errno, from.path, why);
  to->path = from.path;
  to->st = from.st;
  return true;
}

// What the walk of the tree beside the script has seen so far.
struct TreeWalk {
  const UserMounts& userMounts;
  int entries = 0;
  std::set<std::pair<dev_t, ino_t>> walked;  // directories, each walked once
};

bool WalkTree(const Place& dir, int depth, TreeWalk* walk, Refusal* why);

// An entry of the tree, or the target of a link in it: root's, writable by
// no group or other (a link's own mode means nothing), on a trusted mount.
// A directory is walked in turn. `holder` and `name`: where the entry was
// found, when it was found by name.
bool TreeEntryIsRoots(const Place& entry, int depth, TreeWalk* walk, Refusal* why,
                      const Place* holder = nullptr, std::string_view name = {}) {
  if (!OnTrustedMount(entry, walk->userMounts, why, holder, name)) return false;
  if (entry.st.st_uid != 0) return Refuse(entry.path, "is not owned by root", why);
  if (!S_ISLNK(entry.st.st_mode) && (entry.st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return Refuse(entry.path, "is writable by group or others", why);
  }
  return !S_ISDIR(entry.st.st_mode) || WalkTree(entry, depth + 1, walk, why);
}

// Entry `name` of `dir`. A symbolic link is followed as Resolve follows
// one (root's links only, every directory on the way root's), and what it
// leads to is held to the same rule as the entry itself.
bool CheckTreeEntry(const Place& dir, const char* name, int depth, TreeWalk* walk, Refusal* why) {
  if (++walk->entries > MAX_TREE_ENTRIES) {
    return Refuse(dir.path, "holds more than 10000 entries in the tree beside the script", why);
  }
  Place entry;
  entry.fd = Descriptor(openat(dir.fd.get(), name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (entry.fd.get() < 0) return Fail(errno, Join(dir.path, name), why);
  entry.path = Join(dir.path, name);
  if (!Stat(&entry, why) || !TreeEntryIsRoots(entry, depth, walk, why, &dir, name)) return false;
  if (!S_ISLNK(entry.st.st_mode)) return true;
  Place from, target;
  int links = 0;
  if (!Duplicate(dir, &from, why)) return false;
  if (!Resolve(std::move(from), {name}, true, &links, walk->userMounts, &target, why)) {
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
    return Refuse(dir.path, "lies more than 16 directories below the script's directory", why);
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

// The interpreter will open the relative path by name from the checked
// directory. The kernel's own resolution of it must reach the file the walk
// checked; any difference between the two is refused.
bool ResolvesToTheSameFile(const Place& dir, std::string_view relPath, const Place& script,
                           Refusal* why) {
  std::string path(relPath);
  Descriptor fd(openat(dir.fd.get(), path.c_str(), O_PATH | O_CLOEXEC));
  struct stat st;
  if (fd.get() < 0 || fstat(fd.get(), &st) != 0) return Fail(errno, script.path, why);
  if (st.st_dev != script.st.st_dev || st.st_ino != script.st.st_ino) {
    return Refuse(script.path, "is not what the path leads to", why);
  }
  return true;
}

}  // namespace

bool OpenStagedScript(std::string_view workDir, std::string_view relPath,
                      const UserMounts& userMounts, StagedScript* out, Refusal* why) {
  std::string absolute(workDir);
  if (!workDir.starts_with('/')) {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return Fail(errno, why);
    absolute = Join(cwd, workDir);
  }
  int links = 0;
  Place root;
  if (!OpenRoot(userMounts, &root, why)) return false;
  Place dir;
  if (!Resolve(std::move(root), Elements(absolute), false, &links, userMounts, &dir, why)) {
    // A system error names the script's path, as far as it was resolved.
    if (why->errnum != 0 && !why->path.empty()) why->path = Join(why->path, Elements(relPath));
    return false;
  }
  if (!S_ISDIR(dir.st.st_mode)) return Fail(ENOTDIR, Join(dir.path, Elements(relPath)), why);
  if (!MayLookUpIn(dir, dir.st, dir.path, true, why)) return false;

  Place start;
  if (!Duplicate(dir, &start, why)) return false;
  Place script;
  if (!Resolve(std::move(start), Elements(relPath), true, &links, userMounts, &script, why)) {
    return false;
  }
  if (!S_ISREG(script.st.st_mode)) return Refuse(script.path, "is not a regular file", why);
  if (script.st.st_uid != 0) return Refuse(script.path, "is not owned by root", why);
  if ((script.st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return Refuse(script.path, "is writable by group or others", why);
  }
  if (!OpenForReading(script, &out->script, why)) return false;
  if (!ResolvesToTheSameFile(dir, relPath, script, why)) return false;
  out->dir = std::move(dir.fd);
  out->scriptDir = std::move(script.foundIn);
  out->dirPath = std::move(dir.path);
  out->scriptPath = std::move(script.path);
  return true;
}

bool TreeBesideIsRoots(const StagedScript& staged, const UserMounts& userMounts, Refusal* why) {
  Place dir;
  dir.path = base::ParentPath(staged.scriptPath);
  dir.fd = Descriptor(fcntl(staged.scriptDir.get(), F_DUPFD_CLOEXEC, 0));
  if (dir.fd.get() < 0) return Fail(errno, dir.path, why);
  TreeWalk walk{.userMounts = userMounts, .entries = 0, .walked = {}};
  return Stat(&dir, why) && WalkTree(dir, 0, &walk, why);
}

}  // namespace staging
