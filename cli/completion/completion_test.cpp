/*
 * Runs whole command lines through command trees and compares the exact text on standard output
 * and standard error, along with the events and debug lines a run records. The first tests cover
 * the hidden completion request, whose answer is candidate lines followed by a `:<directive>`
 * line, with the directive spelled out on standard error. The later ones cover the `completion
 * <shell>` commands, which print the scripts that send such requests. Tests that check events or
 * debug lines run a single line on a fresh tree, so the counts belong to that run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "cli/completion/request.h"
#include "cli/completion/shells.h"
#include "cli/quote.h"
#include "cli/testing/sample_tree.h"

namespace {

using cli_test::Outcome;
using cli_test::SampleTree;

// The line that closes a request's standard error. `names` is what DirectiveText returns, so
// several bits appear with a comma and a space between them.
std::string Ended(const std::string& names) { return "Completion ended with directive: " + names + "\n"; }

// The answer for an empty word at the root: name, tab, short description, in alphabetical order,
// then directive 4, which keeps the scripts from falling back to file names. The request command
// is hidden and so does not appear, while help and completion do, although the tree does not bring
// them itself. `help` followed by an empty word gives the same list.
const char ROOT_LISTING[] =
    "completion\tgenerate the autocompletion script for the specified shell\n"
    "disks\tDisk commands\n"
    "exists\tTest for a path to exist\n"
    "fetch\tFetch a package\n"
    "files\tRead and remove files\n"
    "greet\tGreet someone by name\n"
    "help\tHelp about any command\n"
    "power_shutdown\tShut down the machine\n"
    "relay\trelay words to another program\n"
    "script\tRun a script\n"
    "setup\tSetup commands\n"
    ":4\n";

// Requests that can be resolved. What `greet` offers depends on the flags already on the line: a
// lone `-` yields just --name and -n, and once --name has its value the same `-` yields --verbose
// and -v instead. Directive 0 marks the places where file names may follow, such as the value of
// --name.
TEST(CompleteRequestTest, Candidates) {
  const struct {
    // The first word picks the request, and the last is the word under the cursor. An empty last
    // word means that the cursor stands after a space.
    cli::Args args;
    std::string out;
    // Has to agree with the number that ends `out`: 4 goes with ShellCompDirectiveNoFileComp, 0
    // with ShellCompDirectiveDefault.
    std::string directive;
  } cases[] = {
      {{"__complete", ""}, ROOT_LISTING, "ShellCompDirectiveNoFileComp"},
      {{"__complete", "f"}, "fetch\tFetch a package\nfiles\tRead and remove files\n:4\n",
       "ShellCompDirectiveNoFileComp"},
      {{"__complete", "zzz"}, ":4\n", "ShellCompDirectiveNoFileComp"},
      {{"__complete", "greet", ""}, "--name\tName to greet\n-n\tName to greet\n:0\n", "ShellCompDirectiveDefault"},
      {{"__complete", "greet", "--name", ""}, ":0\n", "ShellCompDirectiveDefault"},
      {{"__complete", "greet", "--name="}, ":0\n", "ShellCompDirectiveDefault"},
      {{"__complete", "greet", "-n", "an"}, ":0\n", "ShellCompDirectiveDefault"},
      {{"__complete", "greet", "-"}, "--name\tName to greet\n-n\tName to greet\n:4\n",
       "ShellCompDirectiveNoFileComp"},
      {{"__complete", "greet", "--name", "ann", "-"},
       "--verbose\tPrint more detail\n-v\tPrint more detail\n:4\n", "ShellCompDirectiveNoFileComp"},
      {{"__complete", "greet", "--name", "ann", "--v"}, "--verbose\tPrint more detail\n:4\n",
       "ShellCompDirectiveNoFileComp"},
      {{"__complete", "greet", "-v", ""}, "--name\tName to greet\n-n\tName to greet\n:0\n",
       "ShellCompDirectiveDefault"},
      {{"__complete", "files", ""},
       "rm\tremove a file or directory\nstat\tShow the status of a file\n--path\tPath\n-p\tPath\n:4\n",
       "ShellCompDirectiveNoFileComp"},
      {{"__complete", "files", "stat", "-"}, "--path\tPath\n-p\tPath\n:4\n", "ShellCompDirectiveNoFileComp"},
      {{"__complete", "files", "rm", "-p", "/x", "-"},
       "--verbose\tPrint more detail\n-v\tPrint more detail\n"
       "--force\tForce remove\n-f\tForce remove\n--recurse\tRecursively remove\n-r\tRecursively remove\n:4\n",
       "ShellCompDirectiveNoFileComp"},
      // An own flag named like an inherited one is not offered by its name.
      {{"__complete", "fetch", "-M", "near", "-"}, "--verbose\tPrint more detail\n-v\tPrint more detail\n:4\n",
       "ShellCompDirectiveNoFileComp"},
      {{"__complete", "greet", "--name", "e", "--", "-"}, ":0\n", "ShellCompDirectiveDefault"},
      {{"__complete", "help", ""}, ROOT_LISTING, "ShellCompDirectiveNoFileComp"},
      {{"__complete", "help", "files", "s"}, "stat\tShow the status of a file\n:4\n", "ShellCompDirectiveNoFileComp"},
      {{"__complete", "help", "nope", ""}, ":4\n", "ShellCompDirectiveNoFileComp"},
      {{"__complete", "completion", ""},
       "bash\tgenerate the autocompletion script for bash\n"
       "fish\tgenerate the autocompletion script for fish\n"
       "powershell\tgenerate the autocompletion script for powershell\n"
       "zsh\tgenerate the autocompletion script for zsh\n:4\n",
       "ShellCompDirectiveNoFileComp"},
      {{"__complete", "completion", "bash", ""}, ":4\n", "ShellCompDirectiveNoFileComp"},
      // The request completing itself is the command that runs: it has its help flag.
      {{"__complete", "__complete", "-"},
       "--verbose\tPrint more detail\n-v\tPrint more detail\n"
       "--help\thelp for __complete\n-h\thelp for __complete\n:4\n",
       "ShellCompDirectiveNoFileComp"},
      {{"__complete", "completion", "bash", "-"},
       "--verbose\tPrint more detail\n-v\tPrint more detail\n"
       "--no-descriptions\tdisable completion descriptions\n:4\n",
       "ShellCompDirectiveNoFileComp"},
  };
  for (const auto& c : cases) {
    SampleTree tree;
    const Outcome got = tree.Run(c.args);
    // Holds even where nothing matches: `zzz` is answered with a bare `:4`, not with an error.
    EXPECT_TRUE(got.ok);
    EXPECT_EQ(got.out, c.out) << cli::QuoteList(c.args);
    EXPECT_EQ(got.err, Ended(c.directive)) << cli::QuoteList(c.args);
    // RunCompleteRequest hands a line to the debug file just when CompletionsFor fails, so this
    // tells an empty answer from a failed one.
    EXPECT_TRUE(tree.debugLines.empty());
    EXPECT_EQ(tree.events.size(), 1u);  // the pre-run hook ran, nothing else
  }
}

// The request drops descriptions when it is called by its alias. The sample tree shows the plain
// case, and a command with its own completion then supplies candidates that are awkward to cut.
TEST(CompleteRequestTest, NoDescriptionsCutsEachLine) {
  SampleTree tree;
  const Outcome got = tree.Run({"__completeNoDesc", "greet", ""});
  EXPECT_EQ(got.out, "--name\n-n\n:0\n");
  EXPECT_EQ(got.err, Ended("ShellCompDirectiveDefault"));

  // A command's own completion may give any bit the scripts know: 16 (only
  // directories) is one the layer's own completions never give.
  constexpr cli::ShellCompDirective DIRECTORIES = 16;
  cli::Command root({.use = "tool"});
  // The short description starts with spaces and contains a line break, which matters for the last
  // check, where descriptions are kept.
  cli::Command leaf({.use = "leaf", .shortDesc = "  spaced\nsecond line",
                     .run = [](cli::Command&, const cli::Args&, std::string*) { return true; },
                     .complete = [](cli::Command&, const cli::Args&, std::string_view) {
                       // Each candidate tests one step of the cut. The first ends at its tab and
                       // is trimmed to `a b`, the second ends at its line break and leaves `c`,
                       // and the lone tab leaves an empty value that still gets a line of its own.
                       return cli::Completions{.candidates = {" a b \t desc", "c\nd", "\t"},
                                               .directive = cli::SHELL_COMP_DIRECTIVE_NO_SPACE | DIRECTORIES};
                     }});
  root.AddCommand(&leaf);
  Outcome cut = cli_test::RunLine(root, {"__completeNoDesc", "leaf", ""});
  // 18 is 2 + 16, both bits set by the leaf. The empty line before it comes from the candidate
  // that was just a tab.
  EXPECT_EQ(cut.out, "a b\nc\n\n:18\n");
  EXPECT_EQ(cut.err, Ended("ShellCompDirectiveNoSpace, ShellCompDirectiveFilterDirs"));
  Outcome full = cli_test::RunLine(root, {"__complete", ""});
  // With descriptions a candidate is written as it is, so the leading spaces stay and the line
  // break in the description spreads `leaf` over two lines.
  EXPECT_EQ(full.out,
            "completion\tgenerate the autocompletion script for the specified shell\n"
            "help\tHelp about any command\n"
            "leaf\t  spaced\nsecond line\n:4\n");
}

// A request that cannot be resolved still succeeds and answers `:0`, so a script finds its
// directive line. The reason travels apart from the answer, on standard error and to the debug
// file.
TEST(CompleteRequestTest, FailuresAreDebugLines) {
  const struct {
    cli::Args args;
    // The bare reason; the loop adds the `[Debug] [Error] ` prefix and the line end. A last word
    // such as `--bogus=` is looked up as a flag itself, while with an empty last word the error
    // comes from parsing the words before it, hence `[--bogus]`. The `%v\xff` case shows that a
    // percent sign and a byte that is not valid UTF-8 come through unchanged.
    std::string reason;
  } cases[] = {
      {{"__complete", "files", "stat", "--bogus="}, "Subcommand 'stat' does not support flag 'bogus'"},
      {{"__complete", "files", "stat", "--bogus", ""},
       "Error while parsing flags from args [--bogus]: unknown flag: --bogus"},
      {{"__complete", "greet", "-x="}, "Subcommand 'greet' does not support flag 'x'"},
      {{"__complete", "greet", "--name", "e", "-z", ""},
       "Error while parsing flags from args [--name e -z]: unknown shorthand flag: 'z' in -z"},
      {{"__complete", "nope", ""}, "Unable to find a command for arguments: [nope]"},
      {{"__complete", "%v\xff", "x", ""}, "Unable to find a command for arguments: [%v\xff x]"},
      {{"__complete", "greet", "--force=no", ""},
       "Error while parsing flags from args [--force=no]: unknown flag: --force"},
      {{"__complete", "files", "rm", "--force=no", ""},
       "Error while parsing flags from args [--force=no]: invalid argument \"no\" for \"-f, --force\" "
       "flag: bool: parsing \"no\": invalid syntax"},
  };
  for (const auto& c : cases) {
    SampleTree tree;
    const Outcome got = tree.Run(c.args);
    EXPECT_TRUE(got.ok);
    EXPECT_EQ(got.out, ":0\n");
    const std::string line = "[Debug] [Error] " + c.reason + "\n";
    EXPECT_EQ(got.err, line + Ended("ShellCompDirectiveDefault")) << cli::QuoteList(c.args);
    // Exactly one debug line, identical to the one on standard error.
    EXPECT_EQ(tree.debugLines, std::vector<std::string>{line});
  }
}

// Words after `--` are plain arguments, so `--bogus=` is not looked up as a flag here. Without the
// `--` the same line is the first failure in the test above.
TEST(CompleteRequestTest, UnresolvedFlagAfterDoubleDashIsIgnored) {
  SampleTree tree;
  const Outcome got = tree.Run({"__complete", "files", "stat", "--", "--bogus="});
  EXPECT_EQ(got.out, ":0\n");
  EXPECT_EQ(got.err, Ended("ShellCompDirectiveDefault"));
}

// The word under the cursor has to be present, even if it is empty. Without it AtLeastOneArg
// fails, and the caller gets an error with usage on standard error instead of an answer with a
// directive.
TEST(CompleteRequestTest, RequestNeedsAWord) {
  SampleTree tree;
  const Outcome got = tree.Run({"__complete"});
  EXPECT_FALSE(got.ok);
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err,
            "Error: requires at least 1 arg(s), only received 0\n"
            "Usage:\n"
            "  demo __complete [command-line]\n"
            "\n"
            "Aliases:\n"
            "  __complete, __completeNoDesc\n"
            "\n"
            "Flags:\n"
            "  -h, --help   help for __complete\n"
            "\n"
            "Global Flags:\n"
            "  -v, --verbose   Print more detail\n"
            "\n");
  // The argument check comes before the pre-run hook, so a refused request leaves no event.
  EXPECT_TRUE(tree.events.empty());
}

// Several runs on one tree: a completion, an ordinary command and help. They must neither add the
// helper commands twice nor leave the request command in the list.
TEST(CompleteRequestTest, RequestIsNeverListedAndExecutionsDoNotReshapeTheTree) {
  SampleTree tree;
  tree.Run({"__complete", ""});
  tree.Run({"greet", "--name", "e"});
  tree.Run({"help"});
  // 9 of the tree's own, then help and completion, added once.
  ASSERT_EQ(tree.root->Commands().size(), 11u);
  // The additions are appended behind the tree's own commands, help first, whereas the listing
  // shows them in alphabetical order.
  EXPECT_EQ(tree.root->Commands()[9]->Name(), "help");
  EXPECT_EQ(tree.root->Commands()[10]->Name(), "completion");
  // The used tree gives the same answer as the fresh one in the Candidates test.
  EXPECT_EQ(tree.Run({"__complete", "f"}).out, "fetch\tFetch a package\nfiles\tRead and remove files\n:4\n");
  EXPECT_EQ(tree.root->Commands().size(), 11u);
}

// The words before the last are parsed without a help flag, so `-h` is an unknown shorthand and
// does not bring up help. Parsing stops at the first bad flag: `--bogus` appears among the quoted
// args, but the reason names just `-h`.
TEST(CompleteRequestTest, HelpFlagIsNotDefinedWhileCompleting) {
  SampleTree tree;
  const Outcome got = tree.Run({"__complete", "-h", "--bogus", "greet", ""});
  EXPECT_TRUE(got.ok);
  EXPECT_EQ(got.out, ":0\n");
  EXPECT_EQ(got.err,
            "[Debug] [Error] Error while parsing flags from args [-h --bogus]: unknown shorthand flag: "
            "'h' in -h\n" + Ended("ShellCompDirectiveDefault"));
  EXPECT_EQ(tree.events.size(), 1u);
}

// Names come out from the lowest bit up. 31 is 1 + 2 + 4 + 8 + 16, the largest value with names
// for its bits, and 32 is the first one refused.
TEST(CompleteRequestTest, DirectiveText) {
  EXPECT_EQ(cli::DirectiveText(0), "ShellCompDirectiveDefault");
  EXPECT_EQ(cli::DirectiveText(1), "ShellCompDirectiveError");
  EXPECT_EQ(cli::DirectiveText(31),
            "ShellCompDirectiveError, ShellCompDirectiveNoSpace, ShellCompDirectiveNoFileComp, "
            "ShellCompDirectiveFilterFileExt, ShellCompDirectiveFilterDirs");
  EXPECT_EQ(cli::DirectiveText(32), "ERROR: unexpected ShellCompDirective value: 32");
}

// The command must write exactly what CompletionScript returns, with descriptions by default and
// without them under --no-descriptions.
TEST(CompletionCommandTest, ShellCommandsWriteTheirScript) {
  for (const char* shell : {"bash", "zsh", "fish", "powershell"}) {
    SampleTree tree;
    const Outcome got = tree.Run({"completion", shell});
    EXPECT_TRUE(got.ok);
    EXPECT_EQ(got.out, cli::CompletionScript(shell, *tree.root, true));
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(tree.events.size(), 1u);

    // A second tree, so that the event count above covers one run.
    SampleTree plain;
    EXPECT_EQ(plain.Run({"completion", shell, "--no-descriptions"}).out,
              cli::CompletionScript(shell, *plain.root, false));
    // The request name in the script is what decides whether the answers carry descriptions.
    EXPECT_NE(cli::CompletionScript(shell, *plain.root, false).find("__completeNoDesc"), std::string::npos);
  }
}

// `word` stands in `text` as a whole name, not as the start of a longer one.
bool HasName(const std::string& text, const std::string& word) {
  // The search goes on after a rejected hit, because the first one may lie inside a longer name.
  // In `prog_misspelt prog`, `prog` is rejected at 0, where `_` follows, and accepted at 14, where
  // the text ends.
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    const std::size_t end = at + word.size();
    // The end of the text counts as the end of a name. The cast is needed because std::isalnum is
    // undefined for negative values, which a plain char may hold.
    if (end == text.size() || !(std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) {
      return true;
    }
  }
  return false;
}

// One name is the beginning of the other, so a plain search for `prog` would already succeed on
// `prog_misspelt`. HasName makes the second check prove that `prog` is there in its own right.
TEST(CompletionCommandTest, ScriptsRegisterTheRootsNameAndTheProgramNames) {
  cli::Command root({.use = "prog_misspelt", .programNames = {"prog", "prog_misspelt"}});
  for (const char* shell : {"bash", "zsh", "fish", "powershell"}) {
    const std::string script = cli::CompletionScript(shell, root, true);
    EXPECT_TRUE(HasName(script, "prog_misspelt")) << shell;
    EXPECT_TRUE(HasName(script, "prog")) << shell;
  }
}

// An extra word after the shell's name is refused before anything reaches standard output, so a
// shell reading the output gets no part of a script.
TEST(CompletionCommandTest, ShellCommandRejectsWordsBeforeThePreRunHook) {
  SampleTree tree;
  const Outcome got = tree.Run({"completion", "bash", "x"});
  EXPECT_FALSE(got.ok);
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err,
            "Error: unknown command \"x\" for \"demo completion bash\"\n"
            "Usage:\n"
            "  demo completion bash\n"
            "\n"
            "Flags:\n"
            "  -h, --help              help for bash\n"
            "      --no-descriptions   disable completion descriptions\n"
            "\n"
            "Global Flags:\n"
            "  -v, --verbose   Print more detail\n"
            "\n");
  EXPECT_TRUE(tree.events.empty());

  SampleTree zsh;
  // For zsh the usage line ends in `[flags]`, while the one for bash above does not. The line
  // breaks at both ends pin down the whole line.
  EXPECT_TRUE(zsh.Run({"completion", "zsh", "y"}).err.find("\n  demo completion zsh [flags]\n") !=
              std::string::npos);
}

// Help goes to standard output, and the root's name, here `demo`, becomes part of the suggested
// file path.
TEST(CompletionCommandTest, ShellHelpNamesTheRoot) {
  SampleTree tree;
  const Outcome got = tree.Run({"completion", "fish", "-h"});
  EXPECT_TRUE(got.out.starts_with("\nGenerate the autocompletion script for the fish shell.\n")) << got.out;
  EXPECT_NE(got.out.find("~/.config/fish/completions/demo.fish"), std::string::npos);
  SampleTree ps;
  EXPECT_TRUE(ps.Run({"completion", "powershell", "-h"})
                  .out.starts_with("\nGenerate the autocompletion script for powershell.\n"));
}

// An output whose writes fail with a fixed reason, as when the reader of a pipe has gone away.
class FailingSink : public cli::Sink {
 public:
  bool Write(std::string_view, std::string* err) override {
    *err = "write /dev/stdout: broken pipe";
    return false;
  }
};

// Calls Execute directly in order to pass in the failing output. The error sink still works, so
// the message can be read back.
TEST(CompletionCommandTest, WriteErrorIsTheRunError) {
  SampleTree tree;
  FailingSink out;
  cli::StringSink err;
  const cli::ExecutionResult result = cli::Execute(*tree.root, {"completion", "zsh"}, {.out = &out, .err = &err});
  EXPECT_FALSE(result.ok);
  // The sink's reason arrives here unchanged and appears again after `Error: ` on standard error,
  // followed by the usage text.
  EXPECT_EQ(result.writeFailure, "write /dev/stdout: broken pipe");
  EXPECT_TRUE(err.text.starts_with("Error: write /dev/stdout: broken pipe\nUsage:\n  demo completion zsh [flags]\n"))
      << err.text;
  EXPECT_TRUE(err.text.ends_with("\n\n"));
}

// A tool's own `completion` command takes precedence: it is the one that runs, and no second
// command of that name joins the tree.
TEST(CompletionCommandTest, NotAddedWhenTheToolHasACommandOfThatName) {
  bool ran = false;
  cli::Command root({.use = "tool"});
  cli::Command own({.use = "completion", .shortDesc = "mine",
                    .run = [&](cli::Command&, const cli::Args&, std::string*) {
                      ran = true;
                      return true;
                    }});
  root.AddCommand(&own);
  EXPECT_TRUE(cli_test::RunLine(root, {"completion"}).ok);
  EXPECT_TRUE(ran);
  // A third entry would mean that the built-in command had been added beside the tool's own.
  ASSERT_EQ(root.Commands().size(), 2u);  // own, help
}

}  // namespace
