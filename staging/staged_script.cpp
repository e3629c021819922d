#include "staging/staged_script.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <utility>

namespace staging {

using base::Descriptor;

namespace {

// The kernel's own limit on symbolic links followed in one resolution.
constexpr int MAX_SYMLINKS = 40;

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

std::string Parent(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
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
  if (fstat(place->fd.get(), &place->st) != 0) return Fail(errno, why);
  return true;
}

// /proc holds links whose text names one thing while the kernel follows
// them to another (a process's cwd, its open descriptors: /proc/self/cwd
// names the caller's directory in the tool's view of the mounts, but leads
// to the directory itself, which may lie in a namespace of the caller's).
// The walk reads a link's text, so nothing on /proc is walked through.
bool NotOnProc(const Place& place, Refusal* why) {
  struct statfs fs;
  if (fstatfs(place.fd.get(), &fs) != 0) return Fail(errno, why);
  if (fs.f_type == PROC_SUPER_MAGIC) return Refuse(place.path, "is on the proc file system", why);
  return true;
}

bool OpenRoot(Place* root, Refusal* why) {
  root->fd = Descriptor(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (root->fd.get() < 0) return Fail(errno, why);
  root->path.assign(1, '/');  // (a string literal here trips a false -Wrestrict in GCC 12)
  return Stat(root, why);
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
             Place* end, Refusal* why) {
  while (!elements.empty()) {
    std::string name = std::move(elements.front());
    elements.pop_front();
    if (name == "..") {
      // The physical parent, as the kernel takes it; it is checked like
      // any other directory when a name is looked up in it.
      Place parent;
      parent.fd = Descriptor(openat(here.fd.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (parent.fd.get() < 0) return Fail(errno, why);
      parent.path = Parent(here.path);
      if (!Stat(&parent, why) || !NotOnProc(parent, why)) return false;
      here = std::move(parent);
      continue;
    }
    Place next;
    next.fd = Descriptor(openat(here.fd.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (next.fd.get() < 0) return Fail(errno, why);
    next.path = Join(here.path, name);
    if (!Stat(&next, why) || !NotOnProc(next, why)) return false;
    bool strict = strictLast && elements.empty();
    if (!MayLookUpIn(here, next.st, next.path, strict, why)) return false;
    if (S_ISLNK(next.st.st_mode)) {
      if (next.st.st_uid != 0) {
        return Refuse(next.path, "is a symbolic link not owned by root", why);
      }
      if (++*links > MAX_SYMLINKS) return Fail(ELOOP, why);
      char target[PATH_MAX];
      ssize_t size = readlinkat(next.fd.get(), "", target, sizeof target);
      if (size < 0) return Fail(errno, why);
      if (static_cast<std::size_t>(size) == sizeof target) return Fail(ENAMETOOLONG, why);
      std::string_view text(target, static_cast<std::size_t>(size));
      std::deque<std::string> expansion = Elements(text);
      elements.insert(elements.begin(), expansion.begin(), expansion.end());
      if (text.starts_with('/')) {
        Place root;
        if (!OpenRoot(&root, why)) return false;
        here = std::move(root);
      }
      continue;
    }
    if (!elements.empty() && !S_ISDIR(next.st.st_mode)) return Fail(ENOTDIR, why);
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

// Python keeps compiled modules in __pycache__ beside their sources and
// loads them in their place: whoever can write there replaces the modules
// beside the script, as surely as by writing the directory itself.
bool CacheIsRoots(const Place& script, Refusal* why) {
  Place cache;
  cache.fd = Descriptor(openat(script.foundIn.get(), "__pycache__", O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (cache.fd.get() < 0) return errno == ENOENT ? true : Fail(errno, why);
  cache.path = Join(Parent(script.path), "__pycache__");
  if (!Stat(&cache, why)) return false;
  if (!S_ISDIR(cache.st.st_mode)) return Refuse(cache.path, "is not a directory", why);
  if (cache.st.st_uid != 0) return Refuse(cache.path, "is not owned by root", why);
  if ((cache.st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return Refuse(cache.path, "is writable by group or others", why);
  }
  return true;
}

// The interpreter will open the relative path by name from the checked
// directory. The kernel's own resolution of it must reach the file the walk
// checked; any difference between the two is refused.
bool ResolvesToTheSameFile(const Place& dir, std::string_view relPath, const Place& script,
                           Refusal* why) {
  std::string path(relPath);
  Descriptor fd(openat(dir.fd.get(), path.c_str(), O_PATH | O_CLOEXEC));
  struct stat st;
  if (fd.get() < 0 || fstat(fd.get(), &st) != 0) return Fail(errno, why);
  if (st.st_dev != script.st.st_dev || st.st_ino != script.st.st_ino) {
    return Refuse(script.path, "is not what the path leads to", why);
  }
  return true;
}

}  // namespace

bool OpenStagedScript(std::string_view workDir, std::string_view relPath, StagedScript* out,
                      Refusal* why) {
  std::string absolute(workDir);
  if (!workDir.starts_with('/')) {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return Fail(errno, why);
    absolute = Join(cwd, workDir);
  }
  int links = 0;
  Place root;
  if (!OpenRoot(&root, why)) return false;
  Place dir;
  if (!Resolve(std::move(root), Elements(absolute), false, &links, &dir, why)) return false;
  if (!S_ISDIR(dir.st.st_mode)) return Fail(ENOTDIR, why);
  if (!MayLookUpIn(dir, dir.st, dir.path, true, why)) return false;

  Place start;
  start.fd = Descriptor(fcntl(dir.fd.get(), F_DUPFD_CLOEXEC, 0));
  if (start.fd.get() < 0) return Fail(errno, why);
  start.path = dir.path;
  start.st = dir.st;
  Place script;
  if (!Resolve(std::move(start), Elements(relPath), true, &links, &script, why)) return false;
  if (!S_ISREG(script.st.st_mode)) return Refuse(script.path, "is not a regular file", why);
  if (script.st.st_uid != 0) return Refuse(script.path, "is not owned by root", why);
  if ((script.st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return Refuse(script.path, "is writable by group or others", why);
  }
  if (!CacheIsRoots(script, why)) return false;
  if (!OpenForReading(script, &out->script, why)) return false;
  if (!ResolvesToTheSameFile(dir, relPath, script, why)) return false;
  out->dir = std::move(dir.fd);
  return true;
}

}  // namespace staging
