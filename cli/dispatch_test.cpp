/*
 * Runs argument lists through command trees and checks the result, both output streams and the
 * recorded hook events. Many tests use the sample tree `demo`, which notes its pre-run and run
 * steps in events; others build a small tree of their own to single out one rule. The table-driven
 * tests make a new tree for each case so that no flag value or event carries over, while the
 * repetition test reuses one tree on purpose. Errors come in two shapes: a failed lookup points to
 * the root's help, and a later failure prints the command's usage.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "cli/automatic_commands.h"
#include "cli/testing/sample_tree.h"
#include "cli/text.h"

namespace {

using cli_test::Outcome;
using cli_test::SampleTree;

// Compared byte for byte, including the column widths. Flags are listed by long name, with --help
// among the command's own and the inherited --verbose in a section apart.
const char GREET_USAGE[] =
    "Usage:\n"
    "  demo greet [flags]\n"
    "\n"
    "Flags:\n"
    "  -h, --help          help for greet\n"
    "  -n, --name string   Name to greet\n"
    "\n"
    "Global Flags:\n"
    "  -v, --verbose   Print more detail\n";

const std::string GREET_HELP = std::string("Greet someone by name\n\n") + GREET_USAGE;

// Here --path is listed as global, which it is not for greet: it comes from the files group. The
// longer "--path string" also widens the column for --verbose.
const char RM_USAGE[] =
    "Usage:\n"
    "  demo files rm [flags]\n"
    "\n"
    "Flags:\n"
    "  -f, --force     Force remove\n"
    "  -h, --help      help for rm\n"
    "  -r, --recurse   Recursively remove\n"
    "\n"
    "Global Flags:\n"
    "  -p, --path string   Path\n"
    "  -v, --verbose       Print more detail\n";

// How an error after lookup is reported: with the command's usage.
std::string ErrorWithUsage(const std::string& message, const std::string& usage) {
  // The usage texts already end in a newline, so the report closes with a blank line.
  return "Error: " + message + "\n" + usage + "\n";
}

// How a lookup error is reported: with a pointer to the root's help.
std::string ErrorWithHelpHint(const std::string& message) {
  return "Error: " + message + "\nRun 'demo --help' for usage.\n";
}

// None of these lines selects a command: "--" ends the search, so the greet after it is not looked
// up, and empty words and "-" are not reported as unknown. With --help in front, the root's help
// is expected and not that of greet.
TEST(DispatchTest, RootHelpWithoutACommand) {
  for (const cli::Args& args : std::vector<cli::Args>{
           {}, {"-v"}, {"--"}, {"--", "greet", "x"}, {""}, {"-"}, {"", "-", "-v"},
           {"--help", "greet"}, {"-h", "greet"}}) {
    SampleTree tree;
    const Outcome got = tree.Run(args);
    EXPECT_TRUE(got.ok) << cli::FormatList(args);
    EXPECT_EQ(got.out, cli_test::RootHelp()) << cli::FormatList(args);
    EXPECT_EQ(got.err, "");
    // Printing help runs no hook, not even the pre-run one.
    EXPECT_TRUE(tree.events.empty()) << cli::FormatList(args);
  }
}

// Words after a group are ignored and the run succeeds, unlike an unknown word directly under the
// root, which is an error.
TEST(DispatchTest, GroupsPrintTheirHelpWhateverFollows) {
  const struct {
    cli::Args args;
    std::string firstLine;
  } cases[] = {
      {{"disks"}, "Disk commands\n"},
      {{"files"}, "Read and remove files\n"},
      {{"files", "foo"}, "Read and remove files\n"},
      {{"setup", "x", "y"}, "Setup commands\n"},
  };
  for (const auto& c : cases) {
    SampleTree tree;
    const Outcome got = tree.Run(c.args);
    EXPECT_TRUE(got.ok);
    EXPECT_TRUE(got.out.starts_with(c.firstLine)) << got.out;
    EXPECT_EQ(got.err, "");
    EXPECT_TRUE(tree.events.empty());
  }
}

// The one recorded event shows that the hook had run when the missing flag was found, and that the
// run step was not reached.
TEST(DispatchTest, RequiredFlagIsTestedAfterThePreRunHook) {
  SampleTree tree;
  const Outcome got = tree.Run({"greet"});
  EXPECT_FALSE(got.ok);
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err, ErrorWithUsage(R"(required flag(s) "name" not set)", GREET_USAGE));
  EXPECT_EQ(tree.events, (std::vector<std::string>{"prerun demo greet []"}));

  // The same rule for a flag that stat inherits from its group. The single event is again the
  // pre-run hook.
  SampleTree inherited;
  const Outcome stat = inherited.Run({"files", "stat", "-f"});
  EXPECT_FALSE(stat.ok);
  EXPECT_TRUE(stat.err.starts_with("Error: required flag(s) \"path\" not set\nUsage:\n")) << stat.err;
  EXPECT_EQ(inherited.events.size(), 1u);
}

// Shows which words a flag uses up. "--name -v" takes -v as the name, whereas "--force false"
// leaves false as an argument because a boolean takes no separate word. In "-rfp /x" the letters r
// and f are booleans and p takes the next word. In the last case the first empty word is the value
// of -p, and the second is an argument that prints as nothing between the brackets.
TEST(DispatchTest, RunReceivesThePositionalWords) {
  const struct {
    cli::Args args;
    std::string run;
  } cases[] = {
      {{"greet", "--name", "ann", "foo"}, "run demo greet [foo]"},
      {{"-v", "greet", "--name", "ann"}, "run demo greet []"},
      {{"greet", "--name", "-v"}, "run demo greet []"},
      {{"greet", "--name="}, "run demo greet []"},
      {{"--path", "/x", "files", "stat"}, "run demo files stat []"},
      {{"files", "--path", "/x", "stat"}, "run demo files stat []"},
      {{"files", "rm", "--force", "false", "-p", "/x"}, "run demo files rm [false]"},
      {{"files", "rm", "-rfp", "/x", "--", "-v", "stat"}, "run demo files rm [-v stat]"},
      {{"script", "--", "--name", "value"}, "run demo script [--name value]"},
      {{"exists", "-p", "", ""}, "run demo exists []"},
  };
  for (const auto& c : cases) {
    SampleTree tree;
    const Outcome got = tree.Run(c.args);
    EXPECT_TRUE(got.ok) << got.err;
    EXPECT_EQ(got.out + got.err, "");
    // ASSERT and not EXPECT, since the next line reads the second event; the first is the pre-run
    // hook's.
    ASSERT_EQ(tree.events.size(), 2u) << cli::FormatList(c.args);
    EXPECT_EQ(tree.events[1], c.run);
  }
}

TEST(DispatchTest, FlagValuesReachTheirVariables) {
  SampleTree a;
  a.Run({"-v", "greet", "--name", "ann"});
  EXPECT_TRUE(a.verbose);
  EXPECT_EQ(a.name, "ann");

  SampleTree b;
  // A lone "=" after a shorthand letter is the value itself. It acts as a separator when something
  // follows it, as in "-f=false" below.
  b.Run({"greet", "-n="});
  EXPECT_EQ(b.name, "=");

  SampleTree c;
  c.Run({"greet", "-nann"});
  EXPECT_EQ(c.name, "ann");

  // fetch has a -v of its own that hides the root's. It wins even when -v stands before the
  // command name, so the flags are matched against the command that was found, not against the
  // position.
  for (const cli::Args& args : std::vector<cli::Args>{{"fetch", "-v", "-M", "near"},
                                                     {"-v", "fetch", "-M", "near"}}) {
    SampleTree t;
    EXPECT_TRUE(t.Run(args).ok);
    EXPECT_TRUE(t.fetchVerbose);
    EXPECT_FALSE(t.verbose);
    EXPECT_EQ(t.mirror, "near");
  }

  for (const char* spelling : {"--force=0", "--force=F", "--force=False", "-f=false"}) {
    SampleTree t;
    // The plain -f first turns the flag on, so the false seen afterwards must come from the second
    // spelling: the last one given wins. Without it the default would satisfy the check.
    EXPECT_TRUE(t.Run({"files", "rm", "-f", spelling, "-p", "/x"}).ok);
    EXPECT_FALSE(t.force) << spelling;
  }

  SampleTree r;
  EXPECT_TRUE(r.Run({"files", "rm", "-rf", "-p", "/x"}).ok);
  EXPECT_TRUE(r.recurse && r.force);
  EXPECT_EQ(r.filesPath, "/x");
}

// Help is printed although the required --name is missing from the first and third lines, so it
// comes before that check.
TEST(DispatchTest, HelpFlag) {
  for (const cli::Args& args :
       std::vector<cli::Args>{{"greet", "--help"}, {"greet", "--name", "ann", "-h"}, {"greet", "-h", "x"}}) {
    SampleTree tree;
    const Outcome got = tree.Run(args);
    EXPECT_TRUE(got.ok);
    EXPECT_EQ(got.out, GREET_HELP);
    EXPECT_EQ(got.err, "");
    EXPECT_TRUE(tree.events.empty());
  }
  SampleTree tree;
  // An explicit false does not ask for help, and both steps run as usual.
  const Outcome got = tree.Run({"greet", "--help=false", "--name", "e"});
  EXPECT_TRUE(got.ok);
  EXPECT_EQ(tree.events.size(), 2u);
}

// No event is recorded in any case, so parsing fails before the hooks. The first line shows that a
// parse error also beats a help flag given earlier. In "-fx" the f is accepted and the report
// names just the rest, "-x"; in "-f=" nothing follows the "=", which is then read as a shorthand
// letter.
TEST(DispatchTest, ParseFailuresAreReportedWithTheUsage) {
  const struct {
    cli::Args args;
    std::string message;
    const char* usage;
  } cases[] = {
      {{"greet", "-h", "--name"}, "flag needs an argument: --name", GREET_USAGE},
      {{"greet", "-n"}, "flag needs an argument: 'n' in -n", GREET_USAGE},
      {{"greet", "--bogus", "x"}, "unknown flag: --bogus", GREET_USAGE},
      {{"greet", "---name"}, "bad flag syntax: ---name", GREET_USAGE},
      {{"files", "rm", "-fx"}, "unknown shorthand flag: 'x' in -x", RM_USAGE},
      {{"files", "rm", "-f="}, "unknown shorthand flag: '=' in -=", RM_USAGE},
      {{"files", "rm", "--force=no", "-p", "/x"},
       R"(invalid argument "no" for "-f, --force" flag: bool: parsing "no": invalid syntax)", RM_USAGE},
  };
  for (const auto& c : cases) {
    SampleTree tree;
    const Outcome got = tree.Run(c.args);
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, ErrorWithUsage(c.message, c.usage));
    EXPECT_TRUE(tree.events.empty());
  }
}

// The expected text is written out in full here, without the helpers, to pin down the blank lines
// around the suggestion.
TEST(DispatchTest, UnknownCommandAtTheRoot) {
  SampleTree tree;
  const Outcome got = tree.Run({"realy"});
  EXPECT_FALSE(got.ok);
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err,
            "Error: unknown command \"realy\" for \"demo\"\n"
            "\n"
            "Did you mean this?\n"
            "\trelay\n"
            "\n"
            "Run 'demo --help' for usage.\n");
  EXPECT_TRUE(tree.events.empty());

  // A boolean of a subcommand before its name makes lookup skip that name.
  SampleTree skipped;
  EXPECT_EQ(skipped.Run({"-f", "files", "stat", "-p", "/x"}).err,
            ErrorWithHelpHint(R"(unknown command "stat" for "demo")"));
}

// "f" is a prefix of fetch and files, and both are listed. "COMPL" finds completion, so case is
// ignored. "hlp" gets no suggestion, although help is one letter away.
TEST(DispatchTest, Suggestions) {
  const struct {
    std::string word;
    std::string suggested;
  } cases[] = {
      {"Greet", "\tgreet\n"},  {"gret", "\tgreet\n"},
      {"greett", "\tgreet\n"}, {"hlp", ""},
      {"f", "\tfetch\n\tfiles\n"}, {"check", ""},
      {"COMPL", "\tcompletion\n"}, {"greed", "\tgreet\n"},
  };
  for (const auto& c : cases) {
    SampleTree tree;
    // The suggestion ends in a newline of its own, which together with the one from
    // ErrorWithHelpHint makes the blank line before the hint.
    const std::string suggestion = c.suggested.empty() ? "" : "\n\nDid you mean this?\n" + c.suggested;
    EXPECT_EQ(tree.Run({c.word}).err,
              ErrorWithHelpHint("unknown command \"" + c.word + "\" for \"demo\"" + suggestion))
        << c.word;
  }
}

// The word is echoed to the terminal, so control bytes and invalid UTF-8 must come out as escapes,
// and percent signs must stay as they are instead of acting as a format.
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
    SampleTree tree;
    EXPECT_EQ(tree.Run({c.word}).err, ErrorWithHelpHint("unknown command " + c.quoted + " for \"demo\""));
  }
  SampleTree big;
  // A word of any length is reported in full: none of the 100000 letters is cut off.
  const std::string huge(100000, 'g');
  const Outcome got = big.Run({huge});
  EXPECT_EQ(got.err, ErrorWithHelpHint("unknown command \"" + huge + "\" for \"demo\""));
}

// Long lines have to work for arguments, repeated flags and empty words alike.
TEST(DispatchTest, ManyWords) {
  SampleTree leaf;
  cli::Args args(20000, "x");
  args.insert(args.begin(), {"greet", "--name", "e"});
  EXPECT_TRUE(leaf.Run(args).ok);
  ASSERT_EQ(leaf.events.size(), 2u);
  // 20000 one-letter words and the 19999 spaces between them add 39999 characters inside the
  // brackets.
  EXPECT_EQ(leaf.events[1].size(), std::string("run demo greet []").size() + 20000 * 2 - 1);

  SampleTree flags;
  const Outcome got = flags.Run(cli::Args(20000, "-v"));
  EXPECT_TRUE(got.ok);
  EXPECT_EQ(got.out, cli_test::RootHelp());
  // The flags were parsed and stored even though the line ended in the root's help.
  EXPECT_TRUE(flags.verbose);

  SampleTree empty;
  EXPECT_TRUE(empty.Run(cli::Args(20000, "")).ok);
}

// The layer names its own commands, so that a tool need not know their names;
// a command of the tree that bears one of those names is the tree's own.
TEST(DispatchTest, TheLayerTellsItsOwnCommandsApart) {
  SampleTree tree;
  // A command of the user's that shares its name with an automatic one but hangs under setup.
  cli::Command completion({.use = "completion", .run = [](cli::Command&, const cli::Args&, std::string*) {
                             return true;
                           }});
  tree.Find("setup").AddCommand(&completion);
  EXPECT_FALSE(cli::IsAutomaticCommand(*tree.root)) << "before the first execution";
  // The paths looked up below exist once the tree has been executed, so an empty line is run
  // first.
  tree.Run({});
  for (const char* path : {"help", "completion", "completion bash", "completion zsh", "completion fish",
                           "completion powershell"}) {
    EXPECT_TRUE(cli::IsAutomaticCommand(tree.Find(path))) << path;
  }
  EXPECT_TRUE(cli::IsAutomaticCommand(*cli::CompletionRequestOf(*tree.root)));
  // The empty path stands for the root. "setup completion" must be false although its last word is
  // the name of an automatic command.
  for (const char* path : {"", "files", "files rm", "greet", "setup", "setup completion"}) {
    EXPECT_FALSE(cli::IsAutomaticCommand(tree.Find(path))) << path;
  }
}

// The steps of one run, on a tree whose every hook records itself.
TEST(DispatchTest, OrderOfSteps) {
  std::vector<std::string> events;
  std::string need;
  // This hook should never show up in events: the group's hook is nearer to the leaf and runs in
  // place of the root's, not in addition to it.
  cli::Command root({.use = "tool",
                     .persistentPreRun = [&](cli::Command&, const cli::Args&) { events.push_back("root pre"); }});
  cli::Command group({.use = "group",
                      .persistentPreRun = [&](cli::Command& c, const cli::Args& a) {
                        events.push_back("group pre " + std::string(c.Name()) + " " + cli::FormatList(a));
                      }});
  cli::Command leaf({.use = "leaf",
                     .run = [&](cli::Command&, const cli::Args& a, std::string* err) {
                       // The message is set even when the function returns true. The last line of
                       // this test relies on that to show that err is ignored on success; the args
                       // check below does the same.
                       events.push_back("run " + cli::FormatList(a));
                       *err = "it broke";
                       return a.empty();
                     },
                     .args = [&](cli::Command&, const cli::Args& a, std::string* err) {
                       events.push_back("args");
                       *err = "too many";
                       // Accepts up to one word, so two words stop the line at the first step.
                       return a.size() < 2;
                     }});
  root.AddCommand(&group);
  group.AddCommand(&leaf);
  leaf.Flags().DefineText(&need, "need", "", "needed");
  leaf.MarkFlagRequired("need");

  auto run = [&](const cli::Args& args) {
    // Cleared for each line, so the lists below hold the steps of one run.
    events.clear();
    return cli_test::RunLine(root, args);
  };
  const std::string usage =
      "Usage:\n  tool group leaf [flags]\n\nFlags:\n  -h, --help          help for leaf\n"
      "      --need string   needed\n\n";

  // The words are checked before any hook, and before the missing --need is noticed.
  Outcome got = run({"group", "leaf", "a", "b"});
  EXPECT_EQ(events, (std::vector<std::string>{"args"}));
  EXPECT_EQ(got.err, "Error: too many\n" + usage);

  // One word passes the check, the group's hook runs, and then the missing flag stops the line
  // before the run step.
  got = run({"group", "leaf", "a"});
  EXPECT_EQ(events, (std::vector<std::string>{"args", "group pre leaf [a]"}));
  EXPECT_EQ(got.err, "Error: required flag(s) \"need\" not set\n" + usage);

  // All steps run. A failing run step is reported with the usage, like the earlier failures.
  got = run({"group", "leaf", "--need", "x", "a"});
  EXPECT_EQ(events, (std::vector<std::string>{"args", "group pre leaf [a]", "run [a]"}));
  EXPECT_FALSE(got.ok);
  EXPECT_EQ(got.err, "Error: it broke\n" + usage);

  // Without words the run step returns true, and the text it left in err is not printed.
  got = run({"group", "leaf", "--need", "x"});
  EXPECT_TRUE(got.ok);
  EXPECT_EQ(got.out + got.err, "");
}

TEST(DispatchTest, MissingRequiredFlagsAreListedByName) {
  std::string a, b;
  cli::Command root({.use = "tool", .run = [](cli::Command&, const cli::Args&, std::string*) { return true; }});
  // Defined and marked with zeta first, so the order in the message cannot come from either
  // sequence; the names are sorted.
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
  // "completion" and "help" would be automatic commands in a tree with children. Here they arrive
  // as plain arguments, and the last check shows that nothing was attached to the root.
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
  // Lookup is exact about case for aliases, although suggestions are not.
  EXPECT_FALSE(cli_test::RunLine(root, {"LS"}).ok);
}

// A tree runs any number of lines, each as a fresh process would: the same
// sequence run twice gives the same outputs, and no flag value or help flag
// of one line reaches the next.
TEST(DispatchTest, TheSameLinesGiveTheSameResultsEveryTime) {
  // The order matters: each line that sets a flag is followed by one that would change its result
  // if the value stayed, such as greet without --name right after greet with it. The checks at the
  // end also use positions in this list.
  const std::vector<cli::Args> lines = {
      {"--help"},
      {"files", "-h", "stat"},  // -h is unknown while passing over files
      {"greet", "--name", "ann", "x"},
      {"greet"},                // the name given above is not given here
      {"nope"},
      {"__complete", "greet", "-"},
      {"__completeNoDesc", ""},
      {"help", "__complete"},   // the request is not a help topic
      {"completion", "bash", "--no-descriptions"},
      {"completion", "zsh"},
      {"files", "rm", "-rf", "-p", "/x"},
      {"files", "rm", "-p", "/x"},
  };
  SampleTree tree;
  std::vector<Outcome> first;
  for (const cli::Args& line : lines) first.push_back(tree.Run(line));
  // A copy, because tree.events keeps growing during the second pass.
  const std::vector<std::string> firstEvents = tree.events;
  EXPECT_FALSE(tree.recurse || tree.force);  // the last line gave neither

  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(tree.Run(lines[i]), first[i]) << cli::FormatList(lines[i]);
  }
  EXPECT_EQ(tree.events.size(), 2 * firstEvents.size());
  // The second half of the events must repeat the first half in the same order; the size check
  // above keeps this range within bounds.
  EXPECT_TRUE(std::equal(firstEvents.begin(), firstEvents.end(), tree.events.begin() + static_cast<std::ptrdiff_t>(firstEvents.size())));

  // Each line on a tree of its own gives the same as well.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SampleTree fresh;
    EXPECT_EQ(fresh.Run(lines[i]), first[i]) << cli::FormatList(lines[i]);
  }
  // The comparisons so far would pass if a line were wrong in the same way each time, so three
  // results are also checked by content. The 22 characters are the first help line with its
  // newline.
  EXPECT_EQ(first[1].out.substr(0, 22), "Read and remove files\n");
  EXPECT_TRUE(first[3].err.starts_with("Error: required flag(s) \"name\" not set\n"));
  EXPECT_TRUE(first[7].err.starts_with("Unknown help topic [`__complete`]\n"));
}

// What a program hands one execution reaches its pre-run and run operations
// through the command they are handed; an execution inside another has its
// own, and the outer one has its own back afterwards; none is left behind.
TEST(DispatchTest, TheContextOfAnExecutionReachesItsOperations) {
  std::vector<std::string> seen;
  const auto saw = [&seen](const cli::Command& cmd) {
    // The pointer form of any_cast gives null for an empty context or one of another type instead
    // of throwing, and both are recorded as "none".
    const std::string* given = std::any_cast<std::string>(&cmd.Context());
    seen.push_back(given == nullptr ? "none" : *given);
  };
  cli::StringSink out, err;
  const cli::IO io{.out = &out, .err = &err};
  // The root's hook covers each command of the tree, so an execution of leaf records two entries,
  // one from here and one from its run step.
  cli::Command root({.use = "demo", .persistentPreRun = [&](cli::Command& cmd, const cli::Args&) { saw(cmd); }});
  cli::Command group({.use = "group"});
  cli::Command leaf({.use = "leaf", .run = [&](cli::Command& cmd, const cli::Args&, std::string*) {
                       saw(cmd);
                       return true;
                     }});
  cli::Command outer({.use = "outer", .run = [&](cli::Command& cmd, const cli::Args&, std::string*) {
                        // Starts a second execution on the same root while the first is still
                        // running. The context is recorded after it returns, to see whether the
                        // outer one is back.
                        const bool ran = cli::Execute(cmd.Root(), {"group", "leaf"}, io, std::string("inner")).ok;
                        saw(cmd);
                        return ran;
                      }});
  root.AddCommand(&group);
  root.AddCommand(&outer);
  group.AddCommand(&leaf);
  EXPECT_TRUE(cli::Execute(root, {"group", "leaf"}, io, std::string("first")).ok);
  EXPECT_FALSE(root.Context().has_value());
  // No context is passed here, so "first" must not show through from the line before.
  EXPECT_TRUE(cli::Execute(root, {"group", "leaf"}, io).ok);
  EXPECT_TRUE(cli::Execute(root, {"outer"}, io, std::string("outer")).ok);
  EXPECT_FALSE(root.Context().has_value());
  // Two entries each for the first two executions. In the third, the outer hook records "outer",
  // the nested hook and run step record "inner" twice, and the outer run step ends with "outer".
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "first", "none", "none", "outer", "inner", "inner", "outer"}));
}

// A sink that takes nothing, as a full disk or a closed pipe would.
class RefusingSink : public cli::Sink {
 public:
  bool Write(std::string_view, std::string* err) override {
    *err = "write /dev/full: no space left on device";
    return false;
  }
};

// A write that fails changes no step of the execution: the result still says
// whether an error was reported, and carries the first failed write for the
// program to act on.
TEST(DispatchTest, AFailedWriteIsTheResultsNotTheLayers) {
  // The ok column follows the error that was reported, not the lost output. An unknown help topic
  // still counts as success, and __complete appears twice because it writes to both streams.
  // completion bash is the exception: its run step returns the result of the write, so there the
  // refusal is the command's own error.
  const struct {
    cli::Args args;
    bool outRefuses;  // else standard error refuses
    bool ok;
  } cases[] = {
      {{"--help"}, true, true},
      {{"disks"}, true, true},
      {{"help", "greet"}, true, true},
      {{"help", "nosuch"}, false, true},
      {{"__complete", ""}, true, true},
      {{"__complete", ""}, false, true},
      {{"realy"}, false, false},
      {{"greet"}, false, false},
      {{"completion", "bash"}, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(cli::FormatList(c.args));
    SampleTree tree;
    RefusingSink refusing;
    cli::StringSink other;
    // The casts give both branches of the conditional the common type Sink*, which two unrelated
    // derived pointers do not have.
    const cli::IO io{.out = c.outRefuses ? static_cast<cli::Sink*>(&refusing) : &other,
                     .err = c.outRefuses ? static_cast<cli::Sink*>(&other) : &refusing};
    const cli::ExecutionResult result = cli::Execute(*tree.root, c.args, io);
    EXPECT_EQ(result.ok, c.ok);
    EXPECT_EQ(result.writeFailure, "write /dev/full: no space left on device");
  }
  // Every write that works leaves the result without a failure.
  SampleTree tree;
  // A reported error is not a write failure: both the successful and the failing line leave the
  // field empty.
  EXPECT_EQ(tree.Run({"--help"}).writeFailure, "");
  EXPECT_EQ(tree.Run({"realy"}).writeFailure, "");
}

}  // namespace
