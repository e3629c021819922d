// What tov_helper's messages may name. The staging walk runs as root, and
// through root-only directories (a link's target, the tree beside the
// script) it may reach names the caller has no right to learn. A message
// names only what the caller could find itself; the system log's record,
// for the administrator, names everything.
#pragma once

#include <string>

namespace commands {

// The script's path as the caller wrote it (--workdir, then the script's
// argument), from "/" and lexically cleaned.
std::string CallerPath(const std::string& workDir, const std::string& scriptArg);

// Whether the caller could find `path` (absolute, as the walk resolved it)
// itself: each of its elements is one of the path the caller wrote, or an
// entry of a directory the caller may list with its own ids.
bool CallerMayName(const std::string& path, const std::string& callerPath);

// `path` when the caller may name it, else "an entry below " and the
// nearest directory above it that the caller may name.
std::string NameForCaller(const std::string& path, const std::string& callerPath);

}  // namespace commands
