/*
 * Small command trees, built from local variables or taken from the sample tree, are queried for
 * names, paths and flag views. AddCommand receives the addresses of local commands, and Parent,
 * Root and Commands give the same addresses back, so the tests compare identity. Flag views are
 * compared as sorted "name/usage" strings, which shows both what a view holds and whose definition
 * of a shared name it took. A line is executed in just one test, to show that a run leaves the
 * views unchanged.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "cli/command.h"
#include "cli/testing/sample_tree.h"

namespace {

// The usage text tells apart two flags of one name, such as "verbose/Verbose transfer" and
// "verbose/Print more detail". Sorting takes the set's own order out of the comparison, so
// expected lists must be written in alphabetical order.
std::vector<std::string> Names(const cli::FlagSet& set) {
  std::vector<std::string> names;
  for (const cli::Flag* f : set.All()) names.push_back(f->name + "/" + f->usage);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(CommandTest, NameAndPath) {
  cli::Command root({.use = "tool"});
  cli::Command group({.use = "files"});
  // The first word of `use` is the name; the rest is argument help and must not show up in Name or
  // CommandPath.
  cli::Command leaf({.use = "help [command] more"});
  root.AddCommand(&group);
  group.AddCommand(&leaf);
  EXPECT_EQ(leaf.Name(), "help");
  EXPECT_EQ(leaf.CommandPath(), "tool files help");
  EXPECT_EQ(&leaf.Root(), &root);
  EXPECT_EQ(leaf.Parent(), &group);
  EXPECT_FALSE(group.Runnable());
  EXPECT_EQ(root.CommandPath(), "tool");
  EXPECT_EQ(group.Commands(), (std::vector<cli::Command*>{&leaf}));
}

TEST(CommandTest, LongestChildNameFollowsAdditions) {
  cli::Command root({.use = "tool"});
  cli::Command a({.use = "fetch [x]"});
  cli::Command b({.use = "power_shutdown"});
  root.AddCommand(&a);
  // "fetch [x]" counts as "fetch", 5 characters rather than 9. Reading the length before the
  // second addition would expose a value that is computed once and then kept.
  EXPECT_EQ(root.LongestChildName(), 5u);
  root.AddCommand(&b);
  EXPECT_EQ(root.LongestChildName(), 14u);
  root.AddCommand(&root);  // refused
  EXPECT_EQ(root.Commands().size(), 2u);
}

TEST(CommandTest, OwnFlagWinsOverInheritedOneInTheMergedSet) {
  cli_test::SampleTree tree;
  cli::Command& fetch = tree.Find("fetch");
  // The merged set is the one used for parsing, so by name and by letter it must give fetch's own
  // flag. The display views checked below pick the other definition of the same name.
  EXPECT_EQ(fetch.MergedFlags().Lookup("verbose")->usage, "Verbose transfer");
  EXPECT_EQ(fetch.MergedFlags().FindShorthand('v')->usage, "Verbose transfer");
  // Display: the own flag is hidden behind the inherited one.
  EXPECT_EQ(Names(fetch.LocalFlags()), (std::vector<std::string>{"mirror/Mirror to fetch from"}));
  EXPECT_EQ(Names(fetch.GlobalFlags()), (std::vector<std::string>{"verbose/Print more detail"}));
}

TEST(CommandTest, PersistentFlagIsLocalToItsGroupAndGlobalBelow) {
  cli_test::SampleTree tree;
  EXPECT_EQ(Names(tree.Find("files").LocalFlags()), (std::vector<std::string>{"path/Path"}));
  EXPECT_EQ(Names(tree.Find("files").GlobalFlags()),
            (std::vector<std::string>{"verbose/Print more detail"}));
  // One level below `files`, the same `path` definition moves from the local to the global view.
  cli::Command& stat = tree.Find("files stat");
  EXPECT_EQ(Names(stat.LocalFlags()),
            (std::vector<std::string>{"file-system/display file system status",
                                      "format/use the specified FORMAT instead of default"}));
  EXPECT_EQ(Names(stat.GlobalFlags()),
            (std::vector<std::string>{"path/Path", "verbose/Print more detail"}));
  // The required mark comes along with an inherited flag, so stat demands `path` although `files`
  // defines it.
  EXPECT_TRUE(stat.MergedFlags().Lookup("path")->required);
  // `exists` has its own `path` and does not inherit the one from `files`. With nothing to hide
  // it, it stays local, unlike fetch's `verbose`.
  EXPECT_EQ(Names(tree.Find("exists").LocalFlags()),
            (std::vector<std::string>{"path/Path to test for existence"}));
  EXPECT_EQ(Names(tree.Find("exists").GlobalFlags()),
            (std::vector<std::string>{"verbose/Print more detail"}));
}

TEST(CommandTest, NearestAncestorWinsInTheInheritedSet) {
  bool outer = false;
  bool inner = false;
  cli::Command root({.use = "tool"});
  cli::Command group({.use = "group"});
  cli::Command leaf({.use = "leaf"});
  root.AddCommand(&group);
  group.AddCommand(&leaf);
  root.PersistentFlags().DefineBool(&outer, "debug", 'd', false, "outer");
  group.PersistentFlags().DefineBool(&inner, "debug", 'd', false, "inner");
  // Both definitions share name and letter, so the usage text is what proves that the nearer one
  // was taken.
  EXPECT_EQ(leaf.InheritedFlags().Lookup("debug")->usage, "inner");
  // For display the rule is reversed: group's own `debug` gives way to the root's, which leaves
  // the local view empty.
  EXPECT_EQ(Names(group.LocalFlags()), (std::vector<std::string>{}));
  EXPECT_EQ(Names(group.GlobalFlags()), (std::vector<std::string>{"debug/outer"}));
}

// Views follow definitions and attachments made after they were first read,
// and executions add nothing to them.
TEST(CommandTest, FlagViewsFollowLaterDefinitions) {
  bool outer = false, inner = false, late = false;
  cli::Command root({.use = "tool"});
  cli::Command group({.use = "group"});
  // The leaf needs a run function because RunLine executes it below.
  cli::Command leaf({.use = "leaf", .run = [](cli::Command&, const cli::Args&, std::string*) { return true; }});
  root.AddCommand(&group);
  root.PersistentFlags().DefineBool(&outer, "outer", false, "");
  EXPECT_EQ(Names(group.MergedFlags()), (std::vector<std::string>{"outer/"}));
  group.AddCommand(&leaf);
  group.PersistentFlags().DefineBool(&inner, "inner", false, "");
  // The leaf was attached before `inner` was defined, so its inherited set has to be worked out
  // from the current ancestors. Usages are empty here, hence the bare trailing slash.
  EXPECT_EQ(Names(leaf.InheritedFlags()), (std::vector<std::string>{"inner/", "outer/"}));
  leaf.Flags().DefineBool(&late, "late", false, "");
  EXPECT_EQ(Names(leaf.MergedFlags()), (std::vector<std::string>{"inner/", "late/", "outer/"}));
  EXPECT_TRUE(cli_test::RunLine(root, {"group", "leaf", "--late"}).ok);
  // The help flag belongs to the run, not to the command.
  EXPECT_EQ(Names(leaf.MergedFlags()), (std::vector<std::string>{"inner/", "late/", "outer/"}));
  // A group attached later brings its persistent flags to its new subtree.
  cli::Command top({.use = "top"});
  bool topFlag = false;
  top.PersistentFlags().DefineBool(&topFlag, "top", false, "");
  top.AddCommand(&root);
  // `root` was the top of the tree until now; the leaf, three levels below `top`, must still see
  // the new flag.
  EXPECT_EQ(Names(leaf.InheritedFlags()), (std::vector<std::string>{"inner/", "outer/", "top/"}));
}

TEST(CommandTest, ChildrenKeepTheirOrderAndAreListedByName) {
  cli::Command root({.use = "tool"});
  cli::Command b({.use = "b"}), a({.use = "a"}), c({.use = "c"});
  for (cli::Command* child : {&b, &a, &c}) root.AddCommand(child);
  std::vector<std::string_view> sorted;
  for (const cli::Command* child : root.SortedCommands()) sorted.push_back(child->Name());
  EXPECT_EQ(sorted, (std::vector<std::string_view>{"a", "b", "c"}));
  // Checked after SortedCommands has run: listing by name must not reorder the stored children,
  // where b was added first.
  EXPECT_EQ(root.Commands().front(), &b);
}

}  // namespace
