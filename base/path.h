// Lexical operations on "/"-separated paths: they read no file system.
#pragma once

#include <deque>
#include <string>
#include <string_view>

namespace base {

// Lexical cleaning: "." elements dropped, ".." resolved against the element
// before it, repeated and trailing "/" removed; "" becomes ".".
std::string CleanPath(std::string_view path);

// The directory that holds `path` (absolute, clean): "/a/b" gives "/a", and
// "/a" and "/" give "/".
std::string ParentPath(std::string_view path);

// True when some "/"-separated element of the path is "..".
bool HasDotDotElement(std::string_view path);

// The non-empty elements of a path other than ".", in order; ".." kept.
std::deque<std::string> Elements(std::string_view path);

// `dir` "/" `name`, with no "/" doubled after `dir`.
std::string Join(const std::string& dir, std::string_view name);

// `path`, then each of `rest`.
std::string Join(std::string path, const std::deque<std::string>& rest);

}  // namespace base
