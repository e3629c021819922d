// The environment a child starts with: the tool's own with each name once,
// and in a set-user-id start only what cannot steer a root program.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tovexec {

// The environment handed to children: a name that occurs more than once is
// kept once, at its first place, with its last value; entries without '='
// are passed unchanged.
std::vector<std::string> FoldEnvironment(const char* const* env);

// The environment of a child of a set-user-id start: of the folded
// environment only TERM, LANG, LANGUAGE, LC_* and TZ are kept, and only with
// values that cannot name a file of the caller's choosing; then PATH (the
// trusted search path), HOME=/root, USER=root, LOGNAME=root and SHELL=/bin/sh.
std::vector<std::string> AllowlistEnvironment(const std::vector<std::string>& folded,
                                              std::string_view trustedPath);

// Whether `value` is safe for a variable of that name in a root child.
bool SafeLocaleValue(std::string_view value);
bool SafeTimeZone(std::string_view value);

// The environment a child gets now: the tool's, folded; in a set-user-id
// start only what the allowlist keeps, with `searchPath` as its PATH.
std::vector<std::string> ChildEnvironment(std::string_view searchPath);

}  // namespace tovexec
