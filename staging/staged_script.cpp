#include "staging/staged_script.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/path.h"
#include "staging/walk.h"

namespace staging {

using base::Descriptor;
using base::Elements;
using base::Join;

namespace {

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
    return Refuse(script.path, Reason::Replaced, why);
  }
  *out = std::move(fd);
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
  if (fd.get() < 0 || fstat(fd.get(), &st) != 0) return Fail(errno, script.path, why);
  if (st.st_dev != script.st.st_dev || st.st_ino != script.st.st_ino) {
    return Refuse(script.path, Reason::NotWhatThePathLeadsTo, why);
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
  if (!Resolve(std::move(root), Elements(absolute), false, &links, &dir, why)) {
    // A system error names the script's path, as far as it was resolved.
    if (why->errnum != 0 && !why->path.empty()) why->path = Join(why->path, Elements(relPath));
    return false;
  }
  if (!S_ISDIR(dir.st.st_mode)) return Fail(ENOTDIR, Join(dir.path, Elements(relPath)), why);
  if (!MayLookUpIn(dir, dir.st, dir.path, true, why)) return false;

  Place start;
  if (!Duplicate(dir, &start, why)) return false;
  Place script;
  if (!Resolve(std::move(start), Elements(relPath), true, &links, &script, why)) {
    return false;
  }
  if (!S_ISREG(script.st.st_mode)) return Refuse(script.path, Reason::NotRegularFile, why);
  if (script.st.st_uid != 0) return Refuse(script.path, Reason::NotOwnedByRoot, why);
  if ((script.st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return Refuse(script.path, Reason::WritableByOthers, why);
  }
  if (!OpenForReading(script, &out->script, why)) return false;
  if (!ResolvesToTheSameFile(dir, relPath, script, why)) return false;
  out->dir = std::move(dir.fd);
  out->scriptDir = std::move(script.foundIn);
  out->dirPath = std::move(dir.path);
  out->scriptPath = std::move(script.path);
  return true;
}

}  // namespace staging
