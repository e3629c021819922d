/*
 * Works on paths purely as text, cutting them at each slash. CleanPath collects elements on a
 * stack and rebuilds the path from it; HasDotDotElement and Elements walk the same way but resolve
 * nothing. The Join overloads put pieces together without cleaning, so a .. in them survives.
 */
#include "base/path.h"

#include <vector>

namespace base {

std::string CleanPath(std::string_view path) {
  const bool rooted = path.starts_with('/');
  std::vector<std::string_view> elements;
  while (!path.empty()) {
    std::size_t slash = path.find('/');
    std::string_view element = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (element.empty() || element == ".") continue;
    if (element == "..") {
      // A .. removes the element before it unless that is itself an unresolved .. element. With
      // nothing to remove, it is dropped in a rooted path and kept in a relative one: a/../../b
      // pushes a, pops it, keeps the second .. and ends as ../b.
      if (!elements.empty() && elements.back() != "..") {
        elements.pop_back();
      } else if (!rooted) {
        elements.push_back(element);
      }
      continue;
    }
    elements.push_back(element);
  }
  std::string clean = rooted ? "/" : "";
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (i > 0) clean += '/';
    clean += elements[i];
  }
  return clean.empty() ? "." : clean;
}

std::string ParentPath(std::string_view path) {
  std::size_t slash = path.rfind('/');
  // A slash at index 0 must give the root, as cutting there would leave an empty string.
  return slash == 0 || slash == std::string_view::npos ? "/" : std::string(path.substr(0, slash));
}

bool HasDotDotElement(std::string_view path) {
  while (true) {
    std::size_t slash = path.find('/');
    if (path.substr(0, slash) == "..") return true;
    if (slash == std::string_view::npos) return false;
    path.remove_prefix(slash + 1);
  }
}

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

std::string Join(const std::string& dir, std::string_view name) {
  std::string path = dir;
  if (!path.ends_with('/')) path += '/';
  path += name;
  return path;
}

std::string Join(std::string path, const std::deque<std::string>& rest) {
  for (const std::string& element : rest) path = Join(path, element);
  return path;
}

}  // namespace base
