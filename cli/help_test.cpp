#include <gtest/gtest.h>

#include "cli/help.h"
#include "cli/test_tree.h"

namespace {

using cli_test::Outcome;
using cli_test::ToolTree;

std::string HelpOf(const cli::Args& path) {
  cli::Args args = path;
  args.push_back("--help");
  ToolTree tree;
  const Outcome got = tree.Run(args);
  EXPECT_TRUE(got.ok);
  EXPECT_EQ(got.err, "");
  EXPECT_TRUE(tree.events.empty());
  return got.out;
}

const char FILES_HELP[] =
    "Commands to read, write, and delete on the file system\n"
    "\n"
    "Usage:\n"
    "  tov_priviliged_cmd files [command]\n"
    "\n"
    "Available Commands:\n"
    "  rm          remove a file or directory\n"
    "  stat        Run stat command\n"
    "\n"
    "Flags:\n"
    "  -h, --help          help for files\n"
    "  -p, --path string   Path\n"
    "\n"
    "Global Flags:\n"
    "  -v, --verbose   Run with extra logging\n"
    "\n"
    "Use \"tov_priviliged_cmd files [command] --help\" for more information about a command.\n";

const char STAT_HELP[] =
    "Run stat command\n"
    "\n"
    "Usage:\n"
    "  tov_priviliged_cmd files stat [flags]\n"
    "\n"
    "Flags:\n"
    "  -f, --file-system     display file system status\n"
    "  -c, --format string   use the specified FORMAT instead of default\n"
    "  -h, --help            help for stat\n"
    "\n"
    "Global Flags:\n"
    "  -p, --path string   Path\n"
    "  -v, --verbose       Run with extra logging\n";

const char FSTRIM_HELP[] =
    "discard unused blocks on a mounted filesystem\n"
    "\n"
    "Usage:\n"
    "  tov_priviliged_cmd fstrim [flags]\n"
    "\n"
    "Flags:\n"
    "  -h, --help                help for fstrim\n"
    "  -M, --mountpoint string   Mountpoint of the filesystem\n"
    "\n"
    "Global Flags:\n"
    "  -v, --verbose   Run with extra logging\n";

const char TEST_HELP[] =
    "Test for a path to exist\n"
    "\n"
    "Usage:\n"
    "  tov_priviliged_cmd test [flags]\n"
    "\n"
    "Flags:\n"
    "  -h, --help          help for test\n"
    "  -p, --path string   Path to test for existence\n"
    "\n"
    "Global Flags:\n"
    "  -v, --verbose   Run with extra logging\n";

const char TOV_HELPER_HELP[] =
    "Execute the tov helper with the ability for modules to call into sudo. All args that are to be\n"
    "pass into tov_helper MUST come after the flag terminator '--', with all flags specified before.\n"
    "\n"
    "Usage:\n"
    "  tov_priviliged_cmd tov_helper [flags]\n"
    "\n"
    "Examples:\n"
    "tov_privileged_cmd tov_helper --workdir /home/velmora/tov_staging/ --py python3.9 --ref_name name "
    "--entity_id 'id' --entity_model 'model'\n"
    "\n"
    "Flags:\n"
    "  -h, --help             help for tov_helper\n"
    "      --py string        Python version for running tov_helper script (default \"python\")\n"
    "      --relpath string   Relative path to find tov_helper in the workdir. This is typically the "
    "path to the tools module (default \"./velmora/tools/tov_helper\")\n"
    "      --workdir string   Work directory which will contain tov_helper script (default "
    "\"/home/velmora/tov_staging\")\n"
    "\n"
    "Global Flags:\n"
    "  -v, --verbose   Run with extra logging\n";

const char DISK_CHECKS_HELP[] =
    "Run disk checks with sudo\n"
    "\n"
    "Usage:\n"
    "  tov_priviliged_cmd disk_checks [command]\n"
    "\n"
    "Available Commands:\n"
    "  mdadm       Run mdadm disk check with sudo\n"
    "  nvme        Run nvme list with sudo\n"
    "  sg_inq      Run sg_inq disk check with sudo\n"
    "  smartctl    Run smartctl disk check with sudo\n"
    "\n"
    "Flags:\n"
    "  -h, --help   help for disk_checks\n"
    "\n"
    "Global Flags:\n"
    "  -v, --verbose   Run with extra logging\n"
    "\n"
    "Use \"tov_priviliged_cmd disk_checks [command] --help\" for more information about a command.\n";

const char COMPLETION_HELP[] =
    "\n"
    "Generate the autocompletion script for tov_priviliged_cmd for the specified shell.\n"
    "See each sub-command's help for details on how to use the generated script.\n"
    "\n"
    "Usage:\n"
    "  tov_priviliged_cmd completion [command]\n"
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
    "  -v, --verbose   Run with extra logging\n"
    "\n"
    "Use \"tov_priviliged_cmd completion [command] --help\" for more information about a command.\n";

const char HELP_HELP[] =
    "Help provides help for any command in the application.\n"
    "Simply type tov_priviliged_cmd help [path to command] for full details.\n"
    "\n"
    "Usage:\n"
    "  tov_priviliged_cmd help [command] [flags]\n"
    "\n"
    "Flags:\n"
    "  -h, --help   help for help\n"
    "\n"
    "Global Flags:\n"
    "  -v, --verbose   Run with extra logging\n";

TEST(HelpTest, TextsOfTheToolsCommands) {
  EXPECT_EQ(HelpOf({}), cli_test::RootHelp());
  EXPECT_EQ(HelpOf({"files"}), FILES_HELP);
  EXPECT_EQ(HelpOf({"files", "stat"}), STAT_HELP);
  EXPECT_EQ(HelpOf({"fstrim"}), FSTRIM_HELP);
  EXPECT_EQ(HelpOf({"test"}), TEST_HELP);
  EXPECT_EQ(HelpOf({"tov_helper"}), TOV_HELPER_HELP);
  EXPECT_EQ(HelpOf({"disk_checks"}), DISK_CHECKS_HELP);
  EXPECT_EQ(HelpOf({"completion"}), COMPLETION_HELP);
  EXPECT_EQ(HelpOf({"help"}), HELP_HELP);
}

TEST(HelpTest, CompletionGroupPrintsItsHelpForAnyWord) {
  for (const cli::Args& args : std::vector<cli::Args>{{"completion"}, {"completion", "foo"}}) {
    ToolTree tree;
    const Outcome got = tree.Run(args);
    EXPECT_TRUE(got.ok);
    EXPECT_EQ(got.out, COMPLETION_HELP);
    EXPECT_TRUE(tree.events.empty());
  }
}

TEST(HelpTest, HelpCommandFindsItsTopic) {
  const struct {
    cli::Args args;
    std::string out;
  } cases[] = {
      {{"help"}, cli_test::RootHelp()},
      {{"help", "files", "stat"}, STAT_HELP},
      {{"help", "getmac", "x"}, "Get the mac address of the given nic\n\n"
                                "Usage:\n  tov_priviliged_cmd getmac [flags]\n\n"
                                "Flags:\n  -h, --help         help for getmac\n"
                                "  -n, --nic string   Nic device\n\n"
                                "Global Flags:\n  -v, --verbose   Run with extra logging\n"},
      {{"help", "disk_checks", "x"}, DISK_CHECKS_HELP},
      {{"help", "-v", "fstrim"}, FSTRIM_HELP},
  };
  for (const auto& c : cases) {
    ToolTree tree;
    const Outcome got = tree.Run(c.args);
    EXPECT_TRUE(got.ok);
    EXPECT_EQ(got.out, c.out);
    EXPECT_EQ(got.err, "");
    ASSERT_EQ(tree.events.size(), 1u);  // the pre-run hook, before any of this
    EXPECT_TRUE(tree.events[0].starts_with("prerun tov_priviliged_cmd help ")) << tree.events[0];
  }
}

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
    ToolTree tree;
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
  leaf.Flags().DefineBool(&yes, "yes", 'y', true, "assume yes");
  leaf.Flags().DefineText(&text, "text", "", "first line\nsecond line");
  leaf.Flags().DefineBool(&hidden, "quiet", false, "not shown")->hidden = true;
  EXPECT_EQ(cli::HelpText(leaf),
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
  EXPECT_EQ(cli::UsageText(root),
            "Usage:\n"
            "  tool [command]\n"
            "\n"
            "Available Commands:\n"
            "  leaf        short\n"
            "\n"
            "Use \"tool [command] --help\" for more information about a command.\n");
}

TEST(HelpTest, NameColumnCountsEveryChild) {
  cli::Command root({.use = "tool"});
  cli::Command shown({.use = "a", .shortDesc = "x",
                      .run = [](cli::Command&, const cli::Args&, std::string*) { return true; }});
  cli::Command longHidden({.use = "a_rather_long_name", .shortDesc = "y",
                           .run = [](cli::Command&, const cli::Args&, std::string*) { return true; },
                           .hidden = true});
  root.AddCommand(&shown);
  root.AddCommand(&longHidden);
  EXPECT_NE(cli::UsageText(root).find("\n  a                  x\n"), std::string::npos)
      << cli::UsageText(root);
}

TEST(HelpTest, NothingForEmptyDescriptions) {
  cli::Command bare({.use = "bare"});
  EXPECT_EQ(cli::HelpText(bare), "");
  cli::Command leaf({.use = "leaf", .run = [](cli::Command&, const cli::Args&, std::string*) { return true; }});
  EXPECT_EQ(cli::HelpText(leaf), "Usage:\n  leaf\n");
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
  leaf.Flags().DefineBool(&loud, "verbose", 'V', false, "the leaf's own");

  const cli::CommandHelp help = cli::DescribeCommand(leaf);
  EXPECT_EQ(cli::UseLine(help), "tool grp leaf <name> [flags]");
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
  ASSERT_EQ(groupHelp.localFlags.size(), 1u);
  EXPECT_TRUE(groupHelp.localFlags[0].persistent);
  EXPECT_EQ(groupHelp.commands.size(), 1u);
  EXPECT_FALSE(groupHelp.runnable);
}

}  // namespace
