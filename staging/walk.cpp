#include "staging/walk.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/path.h"

namespace staging {

using base::Descriptor;
using base::Elements;
using base::Join;

namespace {

// The kernel's own limit on symbolic links followed in one resolution.
constexpr int MAX_SYMLINKS = 40;

// The bases under which desktop mount helpers (udisks2, pmount) mount a
// user's media on request, under names the request chooses, without any
// entry in /etc/fstab.
constexpr std::string_view MEDIA_BASES[] = {"/media/", "/run/media/"};

}  // namespace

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
// Nor may the place lie where users' removable media are mounted: the
// caller could have its own medium mounted there once the check is done,
// before the interpreter finds its modules by path. That is decided by the
// place's path, whatever is mounted there now. (Where /etc/fstab lets users
// mount, nothing is walked at all: see fstab.h.)
bool OnTrustedMount(const Place& place, Refusal* why) {
  struct statfs fs;
  if (fstatfs(place.fd.get(), &fs) != 0) return Fail(errno, place.path, why);
  if (fs.f_type == PROC_SUPER_MAGIC) return Refuse(place.path, Reason::OnProc, why);
  if ((fs.f_flags & ST_NOSUID) != 0) return Refuse(place.path, Reason::OnNosuidMount, why);
  for (std::string_view base : MEDIA_BASES) {
    if (place.path.starts_with(base)) return Refuse(place.path, Reason::RemovableMedia, why);
  }
  return true;
}

bool OpenRoot(Place* root, Refusal* why) {
  root->fd = Descriptor(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (root->fd.get() < 0) return Fail(errno, why);
  root->path.assign(1, '/');  // (a string literal here trips a false -Wrestrict in GCC 12)
  return Stat(root, why) && OnTrustedMount(*root, why);
}

// May a name be looked up in directory `dir`, whose entry under that name
// is `entry`? Only if no one but root can change what the name refers to.
// `strict` (for the work directory and the script's directory) leaves out
// the allowance for sticky directories: the interpreter runs in the one and
// imports from the other, so nobody else may add a file there either.
bool MayLookUpIn(const Place& dir, const struct stat& entry, const std::string& entryPath,
                 bool strict, Refusal* why) {
  if (dir.st.st_uid != 0) return Refuse(dir.path, Reason::NotOwnedByRoot, why);
  if ((dir.st.st_mode & (S_IWGRP | S_IWOTH)) == 0) return true;
  if (strict || (dir.st.st_mode & S_ISVTX) == 0) {
    return Refuse(dir.path, Reason::WritableByOthers, why);
  }
  if (entry.st_uid != 0) return Refuse(entryPath, Reason::NotOwnedByRoot, why);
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
      parent.path = base::ParentPath(here.path);
      if (!Stat(&parent, why) || !OnTrustedMount(parent, why)) return false;
      here = std::move(parent);
      continue;
    }
    Place next;
    next.fd = Descriptor(openat(here.fd.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (next.fd.get() < 0) return Fail(errno, Join(Join(here.path, name), elements), why);
    next.path = Join(here.path, name);
    if (!Stat(&next, why) || !OnTrustedMount(next, why)) return false;
    bool strict = strictLast && elements.empty();
    if (!MayLookUpIn(here, next.st, next.path, strict, why)) return false;
    if (S_ISLNK(next.st.st_mode)) {
      if (next.st.st_uid != 0) {
        return Refuse(next.path, Reason::LinkNotOwnedByRoot, why);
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
        if (!OpenRoot(&root, why)) return false;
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

// A copy of `from` that Resolve may consume.
bool Duplicate(const Place& from, Place* to, Refusal* why) {
  to->fd = Descriptor(fcntl(from.fd.get(), F_DUPFD_CLOEXEC, 0));
  if (to->fd.get() < 0) return Fail(errno, from.path, why);
  to->path = from.path;
  to->st = from.st;
  return true;
}

}  // namespace staging
