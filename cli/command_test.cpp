#include <gtest/gtest.h>

#include "cli/layer.h"
#include "cli/test_tree.h"

namespace {

std::vector<std::string> Names(const cli::FlagSet& set) {
  std::vector<std::string> names;
  for (const cli::Flag* f : set.All()) names.push_back(f->name + "/" + f->usage);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(CommandTest, NameAndPath) {
  cli::Command root({.use = "tool"});
  cli::Command group({.use = "files"});
  cli::Command leaf({.use = "help [command] more"});
  root.AddCommand(&group);
  group.AddCommand(&leaf);
  EXPECT_EQ(leaf.Name(), "help");
  EXPECT_EQ(leaf.CommandPath(), "tool files help");
  EXPECT_EQ(&leaf.Root(), &root);
  EXPECT_EQ(leaf.Parent(), &group);
  EXPECT_FALSE(group.Runnable());
  group.RemoveCommand(&leaf);
  EXPECT_EQ(leaf.Parent(), nullptr);
  EXPECT_EQ(leaf.CommandPath(), "help");
  EXPECT_TRUE(group.Commands().empty());
}

TEST(CommandTest, LongestChildNameFollowsAddAndRemove) {
  cli::Command root({.use = "tool"});
  cli::Command a({.use = "ketra_shutdown"});
  cli::Command b({.use = "fstrim [x]"});
  root.AddCommand(&a);
  root.AddCommand(&b);
  EXPECT_EQ(cli::Layer::LongestChildName(root), 14u);
  root.RemoveCommand(&a);
  EXPECT_EQ(cli::Layer::LongestChildName(root), 6u);
  root.AddCommand(&root);  // refused
  EXPECT_EQ(root.Commands().size(), 1u);
}

TEST(CommandTest, OwnFlagWinsOverInheritedOneInTheMergedSet) {
  cli_test::ToolTree tree;
  cli::Command& fstrim = tree.Find("fstrim");
  EXPECT_EQ(fstrim.MergedFlags().Lookup("verbose")->usage, "Verbose logging");
  EXPECT_EQ(fstrim.MergedFlags().FindShorthand('v')->usage, "Verbose logging");
  // Display: the own flag is hidden behind the inherited one.
  EXPECT_EQ(Names(fstrim.LocalFlags()),
            (std::vector<std::string>{"mountpoint/Mountpoint of the filesystem"}));
  EXPECT_EQ(Names(fstrim.GlobalFlags()), (std::vector<std::string>{"verbose/Run with extra logging"}));
}

TEST(CommandTest, PersistentFlagIsLocalToItsGroupAndGlobalBelow) {
  cli_test::ToolTree tree;
  EXPECT_EQ(Names(tree.Find("files").LocalFlags()), (std::vector<std::string>{"path/Path"}));
  EXPECT_EQ(Names(tree.Find("files").GlobalFlags()),
            (std::vector<std::string>{"verbose/Run with extra logging"}));
  cli::Command& stat = tree.Find("files stat");
  EXPECT_EQ(Names(stat.LocalFlags()),
            (std::vector<std::string>{"file-system/display file system status",
                                      "format/use the specified FORMAT instead of default"}));
  EXPECT_EQ(Names(stat.GlobalFlags()),
            (std::vector<std::string>{"path/Path", "verbose/Run with extra logging"}));
  EXPECT_TRUE(stat.MergedFlags().Lookup("path")->required);
  EXPECT_EQ(Names(tree.Find("test").LocalFlags()),
            (std::vector<std::string>{"path/Path to test for existence"}));
  EXPECT_EQ(Names(tree.Find("test").GlobalFlags()),
            (std::vector<std::string>{"verbose/Run with extra logging"}));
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
  EXPECT_EQ(leaf.InheritedFlags().Lookup("debug")->usage, "inner");
  EXPECT_EQ(Names(group.LocalFlags()), (std::vector<std::string>{}));
  EXPECT_EQ(Names(group.GlobalFlags()), (std::vector<std::string>{"debug/outer"}));
}

}  // namespace
