/*
 * Pins the path functions down with tables of input and expected result, and Join with single
 * calls. The loops print the input of a failing case. The cases are text only, so no directory
 * named here has to exist.
 */
#include "base/path.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <string_view>
#include <utility>

namespace base {
namespace {

// /a/link/../tov_helper becomes /a/tov_helper even where link would be a symbolic link to another
// place. At the root a .. has nothing to remove and vanishes.
TEST(CleanPath, Cases) {
  const std::pair<std::string, std::string> cases[] = {
      {"/home/velmora/tov_staging/./velmora/tools/tov_helper",
       "/home/velmora/tov_staging/velmora/tools/tov_helper"},
      {"/home/velmora/tov_staging//velmora/tools/tov_helper/",
       "/home/velmora/tov_staging/velmora/tools/tov_helper"},
      {"/home/velmora/tov_staging/../x", "/home/velmora/x"},
      {"/a/link/../tov_helper", "/a/tov_helper"},
      {"/..", "/"},
      {"/../a", "/a"},
      {"a/../../b", "../b"},
      {"", "."},
      {".", "."},
      {"/", "/"},
      {"a/b/..", "a"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(CleanPath(in), out) << in;
}

TEST(ParentPath, Cases) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/a/b", "/a"}, {"/a", "/"}, {"/", "/"}, {"/a/b/c", "/a/b"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(ParentPath(in), out) << in;
}

// Dots inside a longer name do not count: a..b, ..c and d.. are ordinary elements.
TEST(HasDotDotElement, Cases) {
  const std::pair<std::string_view, bool> cases[] = {
      {"..", true},
      {"../x", true},
      {"link/../tov_helper", true},
      {"a/..", true},
      {"./velmora/tools/tov_helper", false},
      {"a..b/..c/d..", false},
      {"", false},
  };
  for (const auto& [path, has] : cases) EXPECT_EQ(HasDotDotElement(path), has) << path;
}

// Elements keeps a .. that CleanPath would resolve: a/../b stays three elements here, but cleans
// to b.
TEST(Elements, Cases) {
  const std::pair<std::string_view, std::deque<std::string>> cases[] = {
      {"/a//b/./c/", {"a", "b", "c"}},
      {"a/../b", {"a", "..", "b"}},
      {"./velmora/tools/tov_helper", {"velmora", "tools", "tov_helper"}},
      {"/", {}},
      {"", {}},
      {"..", {".."}},
  };
  for (const auto& [path, elements] : cases) EXPECT_EQ(Elements(path), elements) << path;
}

TEST(Join, Cases) {
  EXPECT_EQ(Join("/", "a"), "/a");
  EXPECT_EQ(Join("/a", "b"), "/a/b");
  EXPECT_EQ(Join("/a/", "b"), "/a/b");
  EXPECT_EQ(Join("B", "nosuch"), "B/nosuch");
  // The explicit types choose the overload that takes a list; an empty list returns the path
  // unchanged.
  EXPECT_EQ(Join(std::string("/a"), std::deque<std::string>{"..", "b"}), "/a/../b");
  EXPECT_EQ(Join(std::string("/a"), std::deque<std::string>{}), "/a");
}

}  // namespace
}  // namespace base
