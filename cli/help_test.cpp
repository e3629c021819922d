/*
 * Compares the help and usage texts with exact expected output, in two ways. The first tests run
 * whole command lines on a fresh SampleTree and look at the result, both output streams and the
 * recorded events, so they also show whether a hook ran. The later ones build small trees by hand
 * and call the renderers or DescribeCommand directly, which isolates single rules of layout,
 * sorting and flag inheritance. The expected texts are shared between routes: the same constant
 * can serve a --help run and a help command run, so a change of wording shows up in both.
 */
#include <gtest/gtest.h>

#include "cli/help.h"
#include "cli/testing/sample_tree.h"

namespace {

using cli_test::Outcome;
using cli_test::SampleTree;

// Runs the path with --help added and returns what was printed. The empty event list proves that
// the flag stops the run before the pre-run hook and the command itself.
std::string HelpOf(const cli::Args& path) {
  cli::Args args = path;
  args.push_back("--help");
  SampleTree tree;
  const Outcome got = tree.Run(args);
  EXPECT_TRUE(got.ok);
  EXPECT_EQ(got.err, "");
  EXPECT_TRUE(tree.events.empty());
  return got.out;
}

// The use line has no "[flags]" because a group does not run by itself. Names are padded to the
// eleven-character minimum and one space: "rm" is followed by ten spaces. Each flag table finds
// its own column, three spaces after its longest label: "-p, --path string" has 17 characters, so
// descriptions start 20 after the label begins.
const char FILES_HELP[] =
    "Read and remove files\n"
    "\n"
    "Usage:\n"
    "  demo files [command]\n"
    "\n"
    "Available Commands:\n"
    "  rm          remove a file or directory\n"
    "  stat        Show the status of a file\n"
    "\n"
    "Flags:\n"
    "  -h, --help          help for files\n"
    "  -p, --path string   Path\n"
    "\n"
    "Global Flags:\n"
    "  -v, --verbose   Print more detail\n"
    "\n"
    "Use \"demo files [command] --help\" for more information about a command.\n";

// The --path of files moves to the global table here, since stat inherits it. Flags are sorted by
// long name and not by letter, which puts -f before -c: "file-system" comes before "format".
const char STAT_HELP[] =
    "Show the status of a file\n"
    "\n"
    "Usage:\n"
    "  demo files stat [flags]\n"
    "\n"
    "Flags:\n"
    "  -f, --file-system     display file system status\n"
    "  -c, --format string   use the specified FORMAT instead of default\n"
    "  -h, --help            help for stat\n"
    "\n"
    "Global Flags:\n"
    "  -p, --path string   Path\n"
    "  -v, --verbose       Print more detail\n";

// fetch's own --verbose hides the root's from its help, and -v is its own.
const char FETCH_HELP[] =
    "Fetch a package\n"
    "\n"
    "Usage:\n"
    "  demo fetch [flags]\n"
    "\n"
    "Flags:\n"
    "  -h, --help            help for fetch\n"
    "  -M, --mirror string   Mirror to fetch from\n"
    "\n"
    "Global Flags:\n"
    "  -v, --verbose   Print more detail\n";

// Here --path belongs to the command itself, so it is listed under "Flags:" with its own
// description, unlike the inherited one in STAT_HELP.
const char EXISTS_HELP[] =
    "Test for a path to exist\n"
    "\n"
    "Usage:\n"
    "  demo exists [flags]\n"
    "\n"
    "Flags:\n"
    "  -h, --help          help for exists\n"
    "  -p, --path string   Path to test for existence\n"
    "\n"
    "Global Flags:\n"
    "  -v, --verbose   Print more detail\n";

// A flag without a shorthand gets four spaces where "-h, " would stand, so the long names line up.
// Text defaults appear in quotes, and the example is printed as written, without indentation.
const char SCRIPT_HELP[] =
    "Runs a script from a work directory. Its own words MUST come after\n"
    "the flag terminator '--', with all flags before it.\n"
    "\n"
    "Usage:\n"
    "  demo script [flags]\n"
    "\n"
    "Examples:\n"
    "demo script --workdir /srv/work --py python3 -- --name value\n"
    "\n"
    "Flags:\n"
    "  -h, --help             help for script\n"
    "      --py string        Python version for running the script (default \"python\")\n"
    "      --relpath string   Path of the script in the work directory. This is typically the "
    "path to the tools module (default \"./tools/script\")\n"
    "      --workdir string   Work directory which holds the script (default \"/srv/work\")\n"
    "\n"
    "Global Flags:\n"
    "  -v, --verbose   Print more detail\n";

// The group has no flags of its own, so the automatic help flag is all that its "Flags:" table
// holds.
const char DISKS_HELP[] =
    "Disk commands\n"
    "\n"
    "Usage:\n"
    "  demo disks [command]\n"
    "\n"
    "Available Commands:\n"
    "  check       Check a disk\n"
    "  list        List the disks\n"
    "\n"
    "Flags:\n"
    "  -h, --help   help for disks\n"
    "\n"
    "Global Flags:\n"
    "  -v, --verbose   Print more detail\n"
    "\n"
    "Use \"demo disks [command] --help\" for more information about a command.\n";

// The text starts with an empty line because only trailing white space is cut from a description.
// "powershell" has ten characters, so it still fits the minimum name column of eleven.
const char COMPLETION_HELP[] =
    "\n"
    "Generate the autocompletion script for demo for the specified shell.\n"
    "See each sub-command's help for details on how to use the generated script.\n"
    "\n"
    "Usage:\n"
    "  demo completion [command]\n"
    "\n"
    "Available Commands:\n"
    "  bash        generate the autocompletion script for bash\n"
    "  fish        generate the autocompletion script for fish\n"
    "  powershell  generate the autocompletion script for powershell\n"
    "  zsh         generate the autocompletion script for zsh\n"
    "\n"
    "Flags:\n"
    "  -h, --help   help for completion\n"
    "\n"
    "Global Flags:\n"
    "  -v, --verbose   Print more detail\n"
    "\n"
    "Use \"demo completion [command] --help\" for more information about a command.\n";

// The argument part of the use text, " [command]", stays in the use line, and " [flags]" follows
// it.
const char HELP_HELP[] =
    "Help provides help for any command in the application.\n"
    "Simply type demo help [path to command] for full details.\n"
    "\n"
    "Usage:\n"
    "  demo help [command] [flags]\n"
    "\n"
    "Flags:\n"
    "  -h, --help   help for help\n"
    "\n"
    "Global Flags:\n"
    "  -v, --verbose   Print more detail\n";

TEST(HelpTest, TextsOfEveryKindOfCommand) {
  EXPECT_EQ(HelpOf({}), cli_test::RootHelp());
  EXPECT_EQ(HelpOf({"files"}), FILES_HELP);
  EXPECT_EQ(HelpOf({"files", "stat"}), STAT_HELP);
  EXPECT_EQ(HelpOf({"fetch"}), FETCH_HELP);
  EXPECT_EQ(HelpOf({"exists"}), EXISTS_HELP);
  EXPECT_EQ(HelpOf({"script"}), SCRIPT_HELP);
  EXPECT_EQ(HelpOf({"disks"}), DISKS_HELP);
  EXPECT_EQ(HelpOf({"completion"}), COMPLETION_HELP);
  EXPECT_EQ(HelpOf({"help"}), HELP_HELP);
}

// A word after the group that names no child is no error: Lookup reports an unknown command only
// while it is still at the root. Both runs end in the group's help, without any hook.
TEST(HelpTest, CompletionGroupPrintsItsHelpForAnyWord) {
  for (const cli::Args& args : std::vector<cli::Args>{{"completion"}, {"completion", "foo"}}) {
    SampleTree tree;
    const Outcome got = tree.Run(args);
    EXPECT_TRUE(got.ok);
    EXPECT_EQ(got.out, COMPLETION_HELP);
    EXPECT_TRUE(tree.events.empty());
  }
}

// The words after help are looked up as a command path. Words left over once a command is found,
// such as "x" after greet, do not matter, and -v takes no value, so fetch after it is still the
// topic.
TEST(HelpTest, HelpCommandFindsItsTopic) {
  const struct {
    cli::Args args;
    std::string out;
  } cases[] = {
      {{"help"}, cli_test::RootHelp()},
      {{"help", "files", "stat"}, STAT_HELP},
      {{"help", "greet", "x"}, "Greet someone by name\n\n"
                               "Usage:\n  demo greet [flags]\n\n"
                               "Flags:\n  -h, --help          help for greet\n"
                               "  -n, --name string   Name to greet\n\n"
                               "Global Flags:\n  -v, --verbose   Print more detail\n"},
      {{"help", "disks", "x"}, DISKS_HELP},
      {{"help", "-v", "fetch"}, FETCH_HELP},
  };
  for (const auto& c : cases) {
    SampleTree tree;
    const Outcome got = tree.Run(c.args);
    EXPECT_TRUE(got.ok);
    EXPECT_EQ(got.out, c.out);
    EXPECT_EQ(got.err, "");
    // Unlike --help, the help command is a real run, so the hook sees it once, under the path of
    // help and not of the topic.
    ASSERT_EQ(tree.events.size(), 1u);  // the pre-run hook, before any of this
    EXPECT_TRUE(tree.events[0].starts_with("prerun demo help ")) << tree.events[0];
  }
}

// An unknown topic still counts as success, but the message and the root's usage go to the error
// stream and standard output stays empty. The message lists all the topic words, including "bar"
// after the unknown "foo".
TEST(HelpTest, UnknownTopic) {
  const struct {
    cli::Args args;
    std::string list;
  } cases[] = {
      {{"help", "foo", "bar"}, "[`foo` `bar`]"},
      {{"help", "__complete"}, "[`__complete`]"},
      {{"help", "x`y", "\x1b"}, R"(["x`y" "\x1b"])"},
  };
  for (const auto& c : cases) {
    SampleTree tree;
    const Outcome got = tree.Run(c.args);
    EXPECT_TRUE(got.ok);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "Unknown help topic " + c.list + "\n" + cli_test::RootUsage(false));
    EXPECT_EQ(tree.events.size(), 1u);
  }
}

TEST(HelpTest, LayoutRules) {
  bool yes = true;
  bool hidden = false;
  std::string text;
  cli::Command root({.use = "tool"});
  // The use text already ends in "[flags]", so the use line must not add a second one. The white
  // space and line breaks at the end of the long text must disappear from the help.
  cli::Command leaf({.use = "leaf <file> [flags]",
                     .shortDesc = "short",
                     .longDesc = "Long text.  \n\t\n",
                     .run = [](cli::Command&, const cli::Args&, std::string*) { return true; },
                     .aliases = {"lf", "l"}});
  cli::Command secret({.use = "secret", .shortDesc = "s",
                       .run = [](cli::Command&, const cli::Args&, std::string*) { return true; },
                       .hidden = true});
  root.AddCommand(&leaf);
  root.AddCommand(&secret);
  // A true default is shown, without quotes, while the empty default of --text is not. The second
  // line of that flag's description is indented to the description column: 2 for the margin, 17
  // for the label "    --text string" and 3 for the gap, 22 in all.
  leaf.Flags().DefineBool(&yes, "yes", 'y', true, "assume yes");
  leaf.Flags().DefineText(&text, "text", "", "first line\nsecond line");
  // A hidden flag stays out of the table altogether.
  leaf.Flags().DefineBool(&hidden, "quiet", false, "not shown")->hidden = true;
  // With a null help flag, the table has no --help line.
  EXPECT_EQ(cli::HelpText(leaf, nullptr),
            "Long text.\n"
            "\n"
            "Usage:\n"
            "  tool leaf <file> [flags]\n"
            "\n"
            "Aliases:\n"
            "  leaf, lf, l\n"
            "\n"
            "Flags:\n"
            "      --text string   first line\n"
            "                      second line\n"
            "  -y, --yes           assume yes (default true)\n");
  // The hidden child is not listed but widens nothing either: "secret" is
  // shorter than the eleven-character minimum.
  EXPECT_EQ(cli::UsageText(root, nullptr),
            "Usage:\n"
            "  tool [command]\n"
            "\n"
            "Available Commands:\n"
            "  leaf        short\n"
            "\n"
            "Use \"tool [command] --help\" for more information about a command.\n");
}

// The hidden name has 18 characters and sets the column width although it is not listed, so "a" is
// followed by 17 spaces of padding and one separator.
TEST(HelpTest, NameColumnCountsEveryChild) {
  cli::Command root({.use = "tool"});
  cli::Command shown({.use = "a", .shortDesc = "x",
                      .run = [](cli::Command&, const cli::Args&, std::string*) { return true; }});
  cli::Command longHidden({.use = "a_rather_long_name", .shortDesc = "y",
                           .run = [](cli::Command&, const cli::Args&, std::string*) { return true; },
                           .hidden = true});
  root.AddCommand(&shown);
  root.AddCommand(&longHidden);
  EXPECT_NE(cli::UsageText(root, nullptr).find("\n  a                  x\n"), std::string::npos)
      << cli::UsageText(root, nullptr);
}

TEST(HelpTest, NothingForEmptyDescriptions) {
  cli::Command bare({.use = "bare"});
  // A command that neither runs nor has children gets no usage section, so without a description
  // nothing is left.
  EXPECT_EQ(cli::HelpText(bare, nullptr), "");
  cli::Command leaf({.use = "leaf", .run = [](cli::Command&, const cli::Args&, std::string*) { return true; }});
  // With no description, no empty line comes before "Usage:", and with no flags the use line lacks
  // "[flags]".
  EXPECT_EQ(cli::HelpText(leaf, nullptr), "Usage:\n  leaf\n");
}

// What help decides once for every renderer: labels, defaults, and the facts
// only the manual page prints (where an inherited flag comes from, which
// own flag an inherited one hides, which flags apply below).
TEST(HelpTest, DescriptionOfACommandsFlags) {
  bool verbose = false;
  bool loud = false;
  std::string path;
  std::string nic;
  cli::Command root({.use = "tool"});
  cli::Command group({.use = "grp", .shortDesc = "g"});
  cli::Command leaf({.use = "leaf <name>", .shortDesc = "l",
                     .run = [](cli::Command&, const cli::Args&, std::string*) { return true; }});
  root.AddCommand(&group);
  group.AddCommand(&leaf);
  root.PersistentFlags().DefineBool(&verbose, "verbose", 'v', false, "more output");
  group.PersistentFlags().DefineText(&path, "path", 'p', "/srv", "where");
  group.MarkPersistentFlagRequired("path");
  leaf.Flags().DefineText(&nic, "nic", 'n', "", "the device");
  // Same long name as the root's flag but another letter, so the checks below can tell which of
  // the two is shown.
  leaf.Flags().DefineBool(&loud, "verbose", 'V', false, "the leaf's own");

  const cli::CommandHelp help = cli::DescribeCommand(leaf);
  EXPECT_EQ(cli::UseLine(help), "tool grp leaf <name> [flags]");
  // Only --nic is left here: the leaf's own --verbose is reported in replacedFlags instead.
  ASSERT_EQ(help.localFlags.size(), 1u);
  EXPECT_EQ(cli::FlagLabel(help.localFlags[0]), "-n, --nic string");
  EXPECT_FALSE(help.localFlags[0].defaultText.has_value());
  ASSERT_EQ(help.globalFlags.size(), 2u);
  const cli::FlagHelp& inheritedPath = help.globalFlags[0];
  EXPECT_EQ(cli::FlagLabel(inheritedPath), "-p, --path string");
  EXPECT_EQ(inheritedPath.defaultText, "/srv");
  EXPECT_TRUE(inheritedPath.quoteDefault);
  EXPECT_TRUE(inheritedPath.required);
  EXPECT_EQ(inheritedPath.definedBy, "grp");
  EXPECT_EQ(cli::FlagLabel(help.globalFlags[1]), "-v, --verbose");
  EXPECT_EQ(help.globalFlags[1].definedBy, "");
  ASSERT_EQ(help.replacedFlags.size(), 1u);
  EXPECT_EQ(cli::FlagLabel(help.replacedFlags[0]), "-V, --verbose");
  EXPECT_EQ(cli::HelpText(help).find("-V"), std::string::npos) << cli::HelpText(help);

  const cli::CommandHelp groupHelp = cli::DescribeCommand(group);
  // The flag that was global for the leaf is local for the group that defines it, and persistent
  // marks that it also applies below.
  ASSERT_EQ(groupHelp.localFlags.size(), 1u);
  EXPECT_TRUE(groupHelp.localFlags[0].persistent);
  EXPECT_EQ(groupHelp.commands.size(), 1u);
  EXPECT_FALSE(groupHelp.runnable);
}

}  // namespace
