#include <gtest/gtest.h>

#include "cli/test_tree.h"
#include "cli/text.h"

namespace {

using cli_test::Outcome;
using cli_test::ToolTree;

const char GETMAC_USAGE[] =
    "Usage:\n"
    "  tov_priviliged_cmd getmac [flags]\n"
    "\n"
    "Flags:\n"
    "  -h, --help         help for getmac\n"
    "  -n, --nic string   Nic device\n"
    "\n"
    "Global Flags:\n"
    "  -v, --verbose   Run with extra logging\n";

const std::string GETMAC_HELP = std::string("Get the mac address of the given nic\n\n") + GETMAC_USAGE;

const char RM_USAGE[] =
    "Usage:\n"
    "  tov_priviliged_cmd files rm [flags]\n"
    "\n"
    "Flags:\n"
    "  -f, --force     Force remove\n"
    "  -h, --help      help for rm\n"
    "  -r, --recurse   Recursively remove\n"
    "\n"
    "Global Flags:\n"
    "  -p, --path string   Path\n"
    "  -v, --verbose       Run with extra logging\n";

std::string CaseB(const std::string& message, const std::string& usage) {
  return "Error: " + message + "\n" + usage + "\n";
}

std::string CaseA(const std::string& message) {
  return "Error: " + message + "\nRun 'tov_priviliged_cmd --help' for usage.\n";
}

TEST(DispatchTest, RootHelpWithoutACommand) {
  for (const cli::Args& args : std::vector<cli::Args>{
           {}, {"-v"}, {"--"}, {"--", "getmac", "x"}, {""}, {"-"}, {"", "-", "-v"},
           {"--help", "getmac"}, {"-h", "getmac"}}) {
    ToolTree tree;
    const Outcome got = tree.Run(args);
    EXPECT_TRUE(got.ok) << cli::FormatList(args);
    EXPECT_EQ(got.out, cli_test::RootHelp()) << cli::FormatList(args);
    EXPECT_EQ(got.err, "");
    EXPECT_TRUE(tree.events.empty()) << cli::FormatList(args);
  }
}

TEST(DispatchTest, GroupsPrintTheirHelpWhateverFollows) {
  const struct {
    cli::Args args;
    std::string firstLine;
  } cases[] = {
      {{"disk_checks"}, "Run disk checks with sudo\n"},
      {{"files"}, "Commands to read, write, and delete on the file system\n"},
      {{"files", "foo"}, "Commands to read, write, and delete on the file system\n"},
      {{"prestage", "x", "y"}, "Execute prestage commands\n"},
  };
  for (const auto& c : cases) {
    ToolTree tree;
    const Outcome got = tree.Run(c.args);
    EXPECT_TRUE(got.ok);
    EXPECT_TRUE(got.out.starts_with(c.firstLine)) << got.out;
    EXPECT_EQ(got.err, "");
    EXPECT_TRUE(tree.events.empty());
  }
}

TEST(DispatchTest, RequiredFlagIsTestedAfterThePreRunHook) {
  ToolTree tree;
  const Outcome got = tree.Run({"getmac"});
  EXPECT_FALSE(got.ok);
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err, CaseB(R"(required flag(s) "nic" not set)", GETMAC_USAGE));
  EXPECT_EQ(tree.events, (std::vector<std::string>{"prerun tov_priviliged_cmd getmac []"}));

  ToolTree inherited;
  const Outcome stat = inherited.Run({"files", "stat", "-f"});
  EXPECT_FALSE(stat.ok);
  EXPECT_TRUE(stat.err.starts_with("Error: required flag(s) \"path\" not set\nUsage:\n")) << stat.err;
  EXPECT_EQ(inherited.events.size(), 1u);
}

TEST(DispatchTest, RunReceivesThePositionalWords) {
  const struct {
    cli::Args args;
    std::string run;
  } cases[] = {
      {{"getmac", "--nic", "eth0", "foo"}, "run tov_priviliged_cmd getmac [foo]"},
      {{"-v", "getmac", "--nic", "eth0"}, "run tov_priviliged_cmd getmac []"},
      {{"getmac", "--nic", "-v"}, "run tov_priviliged_cmd getmac []"},
      {{"getmac", "--nic="}, "run tov_priviliged_cmd getmac []"},
      {{"--path", "/x", "files", "stat"}, "run tov_priviliged_cmd files stat []"},
      {{"files", "--path", "/x", "stat"}, "run tov_priviliged_cmd files stat []"},
      {{"files", "rm", "--force", "false", "-p", "/x"}, "run tov_priviliged_cmd files rm [false]"},
      {{"files", "rm", "-rfp", "/x", "--", "-v", "stat"}, "run tov_priviliged_cmd files rm [-v stat]"},
      {{"tov_helper", "--", "--ref_name", "name"}, "run tov_priviliged_cmd tov_helper [--ref_name name]"},
      {{"test", "-p", "", ""}, "run tov_priviliged_cmd test []"},
  };
  for (const auto& c : cases) {
    ToolTree tree;
    const Outcome got = tree.Run(c.args);
    EXPECT_TRUE(got.ok) << got.err;
    EXPECT_EQ(got.out + got.err, "");
    ASSERT_EQ(tree.events.size(), 2u) << cli::FormatList(c.args);
    EXPECT_EQ(tree.events[1], c.run);
  }
}

TEST(DispatchTest, FlagValuesReachTheirVariables) {
  ToolTree a;
  a.Run({"-v", "getmac", "--nic", "eth0"});
  EXPECT_TRUE(a.verbose);
  EXPECT_EQ(a.nic, "eth0");

  ToolTree b;
  b.Run({"getmac", "-n="});
  EXPECT_EQ(b.nic, "=");

  ToolTree c;
  c.Run({"getmac", "-neth0"});
  EXPECT_EQ(c.nic, "eth0");

  for (const cli::Args& args : std::vector<cli::Args>{{"fstrim", "-v", "-M", "/mnt"},
                                                     {"-v", "fstrim", "-M", "/mnt"}}) {
    ToolTree t;
    EXPECT_TRUE(t.Run(args).ok);
    EXPECT_TRUE(t.fstrimVerbose);
    EXPECT_FALSE(t.verbose);
    EXPECT_EQ(t.mountpoint, "/mnt");
  }

  for (const char* spelling : {"--force=0", "--force=F", "--force=False", "-f=false"}) {
    ToolTree t;
    t.force = true;
    EXPECT_TRUE(t.Run({"files", "rm", spelling, "-p", "/x"}).ok);
    EXPECT_FALSE(t.force) << spelling;
  }

  ToolTree r;
  EXPECT_TRUE(r.Run({"files", "rm", "-rf", "-p", "/x"}).ok);
  EXPECT_TRUE(r.recurse && r.force);
  EXPECT_EQ(r.fsPath, "/x");
}

TEST(DispatchTest, HelpFlag) {
  for (const cli::Args& args :
       std::vector<cli::Args>{{"getmac", "--help"}, {"getmac", "--nic", "eth0", "-h"}, {"getmac", "-h", "x"}}) {
    ToolTree tree;
    const Outcome got = tree.Run(args);
    EXPECT_TRUE(got.ok);
    EXPECT_EQ(got.out, GETMAC_HELP);
    EXPECT_EQ(got.err, "");
    EXPECT_TRUE(tree.events.empty());
  }
  ToolTree tree;
  const Outcome got = tree.Run({"getmac", "--help=false", "--nic", "e"});
  EXPECT_TRUE(got.ok);
  EXPECT_EQ(tree.events.size(), 2u);
}

TEST(DispatchTest, ParseFailuresAreReportedWithTheUsage) {
  const struct {
    cli::Args args;
    std::string message;
    const char* usage;
  } cases[] = {
      {{"getmac", "-h", "--nic"}, "flag needs an argument: --nic", GETMAC_USAGE},
      {{"getmac", "-n"}, "flag needs an argument: 'n' in -n", GETMAC_USAGE},
      {{"getmac", "--bogus", "x"}, "unknown flag: --bogus", GETMAC_USAGE},
      {{"getmac", "---nic"}, "bad flag syntax: ---nic", GETMAC_USAGE},
      {{"files", "rm", "-fx"}, "unknown shorthand flag: 'x' in -x", RM_USAGE},
      {{"files", "rm", "-f="}, "unknown shorthand flag: '=' in -=", RM_USAGE},
      {{"files", "rm", "--force=no", "-p", "/x"},
       R"(invalid argument "no" for "-f, --force" flag: bool: parsing "no": invalid syntax)", RM_USAGE},
  };
  for (const auto& c : cases) {
    ToolTree tree;
    const Outcome got = tree.Run(c.args);
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, CaseB(c.message, c.usage));
    EXPECT_TRUE(tree.events.empty());
  }
}

TEST(DispatchTest, UnknownCommandAtTheRoot) {
  ToolTree tree;
  const Outcome got = tree.Run({"ipmitool"});
  EXPECT_FALSE(got.ok);
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err,
            "Error: unknown command \"ipmitool\" for \"tov_priviliged_cmd\"\n"
            "\n"
            "Did you mean this?\n"
            "\timpitool\n"
            "\n"
            "Run 'tov_priviliged_cmd --help' for usage.\n");
  EXPECT_TRUE(tree.events.empty());

  // A boolean of a subcommand before its name makes lookup skip that name.
  ToolTree skipped;
  EXPECT_EQ(skipped.Run({"-f", "files", "stat", "-p", "/x"}).err,
            CaseA(R"(unknown command "stat" for "tov_priviliged_cmd")"));
}

TEST(DispatchTest, Suggestions) {
  const struct {
    std::string word;
    std::string suggested;
  } cases[] = {
      {"Test", "\ttest\n"},   {"tst", "\ttest\n"},
      {"testt", "\ttest\n"},  {"hlp", ""},
      {"f", "\tfiles\n\tfstrim\n"}, {"smartctl", ""},
      {"COMPL", "\tcompletion\n"},  {"getmax", "\tgetmac\n"},
  };
  for (const auto& c : cases) {
    ToolTree tree;
    const std::string suggestion = c.suggested.empty() ? "" : "\n\nDid you mean this?\n" + c.suggested;
    EXPECT_EQ(tree.Run({c.word}).err,
              CaseA("unknown command \"" + c.word + "\" for \"tov_priviliged_cmd\"" + suggestion))
        << c.word;
  }
}

TEST(DispatchTest, HostileWordsEndInTheUnknownCommandReport) {
  const struct {
    std::string word;
    std::string quoted;
  } cases[] = {
      {"\xff\xfe", R"("\xff\xfe")"},
      {"\x1b]0;x\x07", R"("\x1b]0;x\a")"},
      {std::string("a\0b", 3), R"("a\x00b")"},
      {"%s%n%v", R"("%s%n%v")"},
  };
  for (const auto& c : cases) {
    ToolTree tree;
    EXPECT_EQ(tree.Run({c.word}).err, CaseA("unknown command " + c.quoted + " for \"tov_priviliged_cmd\""));
  }
  ToolTree big;
  const std::string huge(100000, 'g');
  const Outcome got = big.Run({huge});
  EXPECT_EQ(got.err, CaseA("unknown command \"" + huge + "\" for \"tov_priviliged_cmd\""));
}

TEST(DispatchTest, ManyWords) {
  ToolTree leaf;
  cli::Args args(20000, "x");
  args.insert(args.begin(), {"getmac", "--nic", "e"});
  EXPECT_TRUE(leaf.Run(args).ok);
  ASSERT_EQ(leaf.events.size(), 2u);
  EXPECT_EQ(leaf.events[1].size(), std::string("run tov_priviliged_cmd getmac []").size() + 20000 * 2 - 1);

  ToolTree flags;
  const Outcome got = flags.Run(cli::Args(20000, "-v"));
  EXPECT_TRUE(got.ok);
  EXPECT_EQ(got.out, cli_test::RootHelp());
  EXPECT_TRUE(flags.verbose);

  ToolTree empty;
  EXPECT_TRUE(empty.Run(cli::Args(20000, "")).ok);
}

// The steps of one run, on a tree whose every hook records itself.
TEST(DispatchTest, OrderOfSteps) {
  std::vector<std::string> events;
  std::string need;
  cli::Command root({.use = "tool",
                     .persistentPreRun = [&](cli::Command&, const cli::Args&) { events.push_back("root pre"); }});
  cli::Command group({.use = "group",
                      .persistentPreRun = [&](cli::Command& c, const cli::Args& a) {
                        events.push_back("group pre " + std::string(c.Name()) + " " + cli::FormatList(a));
                      }});
  cli::Command leaf({.use = "leaf",
                     .run = [&](cli::Command&, const cli::Args& a, std::string* err) {
                       events.push_back("run " + cli::FormatList(a));
                       *err = "it broke";
                       return a.empty();
                     },
                     .args = [&](cli::Command&, const cli::Args& a, std::string* err) {
                       events.push_back("args");
                       *err = "too many";
                       return a.size() < 2;
                     }});
  root.AddCommand(&group);
  group.AddCommand(&leaf);
  leaf.Flags().DefineText(&need, "need", "", "needed");
  leaf.MarkFlagRequired("need");

  auto run = [&](const cli::Args& args) {
    events.clear();
    return cli_test::RunLine(root, args);
  };
  const std::string usage =
      "Usage:\n  tool group leaf [flags]\n\nFlags:\n  -h, --help          help for leaf\n"
      "      --need string   needed\n\n";

  Outcome got = run({"group", "leaf", "a", "b"});
  EXPECT_EQ(events, (std::vector<std::string>{"args"}));
  EXPECT_EQ(got.err, "Error: too many\n" + usage);

  got = run({"group", "leaf", "a"});
  EXPECT_EQ(events, (std::vector<std::string>{"args", "group pre leaf [a]"}));
  EXPECT_EQ(got.err, "Error: required flag(s) \"need\" not set\n" + usage);

  got = run({"group", "leaf", "--need", "x", "a"});
  EXPECT_EQ(events, (std::vector<std::string>{"args", "group pre leaf [a]", "run [a]"}));
  EXPECT_FALSE(got.ok);
  EXPECT_EQ(got.err, "Error: it broke\n" + usage);

  got = run({"group", "leaf", "--need", "x"});
  EXPECT_TRUE(got.ok);
  EXPECT_EQ(got.out + got.err, "");
}

TEST(DispatchTest, MissingRequiredFlagsAreListedByName) {
  std::string a, b;
  cli::Command root({.use = "tool", .run = [](cli::Command&, const cli::Args&, std::string*) { return true; }});
  root.Flags().DefineText(&b, "zeta", "", "");
  root.Flags().DefineText(&a, "alpha", "", "");
  root.MarkFlagRequired("zeta");
  root.MarkFlagRequired("alpha");
  const Outcome got = cli_test::RunLine(root, {});
  EXPECT_TRUE(got.err.starts_with("Error: required flag(s) \"alpha\", \"zeta\" not set\n")) << got.err;
}

TEST(DispatchTest, RootWithoutChildrenTakesWordsAsArguments) {
  cli::Args seen;
  cli::Command root({.use = "tool", .run = [&](cli::Command&, const cli::Args& a, std::string*) {
                       seen = a;
                       return true;
                     }});
  const Outcome got = cli_test::RunLine(root, {"foo", "completion", "help"});
  EXPECT_TRUE(got.ok);
  EXPECT_EQ(seen, (cli::Args{"foo", "completion", "help"}));
  EXPECT_TRUE(root.Commands().empty());
}

TEST(DispatchTest, AliasesFindTheCommand) {
  bool ran = false;
  cli::Command root({.use = "tool"});
  cli::Command leaf({.use = "list", .run = [&](cli::Command&, const cli::Args&, std::string*) {
                       ran = true;
                       return true;
                     },
                     .aliases = {"ls"}});
  root.AddCommand(&leaf);
  EXPECT_TRUE(cli_test::RunLine(root, {"ls"}).ok);
  EXPECT_TRUE(ran);
  EXPECT_FALSE(cli_test::RunLine(root, {"LS"}).ok);
}

}  // namespace
