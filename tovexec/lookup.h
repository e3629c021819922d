// Finding a program by its bare name on the trusted search path, and why a
// candidate there was passed over.
#pragma once

#include <string>
#include <string_view>

namespace tovexec {

// Finds a bare name in the directories of `searchPath` (the first existing
// non-directory with any execute bit that, like its directory, is owned by
// root and writable by no group or other); a name with '/' is returned
// unchanged. When nothing is found, *why (if given) says so in one line and
// names each candidate that exists but was passed over, with the rules it
// breaks ("not owned by root", "writable by group", "writable by others",
// then "its directory DIR is ..." with the rules the directory breaks), or
// "a directory", "not executable". A file that several directories lead to
// (the same device and inode) is named once, by the first of its paths.
// Every path and name is escaped (base::EscapeHostile).
bool LookupProgram(std::string_view name, std::string_view searchPath, std::string* file,
                   std::string* why = nullptr);

}  // namespace tovexec
