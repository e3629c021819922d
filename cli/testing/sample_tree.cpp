/*
 * Builds a command tree for tests and runs command lines on it, keeping everything observable in
 * memory. The constructor creates each command through Add and binds its flags to members of
 * SampleTree, so a test can read parsed values straight from the object. While a line runs, the
 * root's pre-run hook and the run operations append to one shared events list, which shows what
 * ran, in which order and with which arguments. RunLine returns the captured text, and RootUsage
 * holds the matching expected text, so a change to the root's commands or flags has to be made in
 * both places.
 */
#include "cli/testing/sample_tree.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cli/text.h"

namespace cli_test {

// Both sinks are new on each call, so the Outcome holds the output of this line alone. debugLines,
// by contrast, is appended to and never cleared here, so it grows over several runs; null leaves
// the debug hook unset.
Outcome RunLine(cli::Command& root, const cli::Args& args, std::vector<std::string>* debugLines) {
  cli::StringSink out;
  cli::StringSink err;
  cli::IO io{.out = &out, .err = &err};
  if (debugLines != nullptr) {
    io.debugFile = [debugLines](std::string_view line) { debugLines->emplace_back(line); };
  }
  Outcome outcome;
  cli::ExecutionResult result = cli::Execute(root, args, io);
  outcome.ok = result.ok;
  outcome.writeFailure = std::move(result.writeFailure);
  outcome.out = std::move(out.text);
  outcome.err = std::move(err.text);
  return outcome;
}

// commands_ owns each command, while the tree links them by raw pointer. Since the vector holds
// unique_ptrs, the returned pointer stays valid when later calls make the vector grow. A null
// parent leaves the command unlinked, as the root needs.
cli::Command* SampleTree::Add(cli::Command* parent, cli::CommandFields fields, bool runnable) {
  if (runnable) {
    // The lambda keeps `this`, so the object has to stay at its address for as long as its
    // commands can run. With arguments a and b the event ends in "[a b]".
    fields.run = [this](cli::Command& cmd, const cli::Args& args, std::string*) {
      events.push_back("run " + cmd.CommandPath() + " " + cli::FormatList(args));
      return true;
    };
  }
  commands_.push_back(std::make_unique<cli::Command>(std::move(fields)));
  cli::Command* cmd = commands_.back().get();
  if (parent != nullptr) parent->AddCommand(cmd);
  return cmd;
}

// Descends one level per word: "files stat" goes from the root to files, then to stat. An empty
// path yields the root itself.
cli::Command& SampleTree::Find(const std::string& path) {
  cli::Command* cmd = root;
  std::istringstream words(path);
  for (std::string word; words >> word;) {
    cli::Command* next = nullptr;
    for (cli::Command* child : cmd->Commands()) {
      if (child->Name() == word) next = child;
    }
    if (next == nullptr) {
      // ADD_FAILURE marks the test as failed without ending it, so a valid reference must still be
      // returned; the root serves as that.
      ADD_FAILURE() << "no command " << path;
      return *root;
    }
    cmd = next;
  }
  return *cmd;
}

SampleTree::SampleTree() {
  root = Add(nullptr,
             {.use = "demo",
              .shortDesc = "Demonstrates the command-line layer",
              .persistentPreRun =
                  [this](cli::Command& cmd, const cli::Args& args) {
                    events.push_back("prerun " + cmd.CommandPath() + " " + cli::FormatList(args));
                  }},
             false);
  root->PersistentFlags().DefineBool(&verbose, "verbose", 'v', false, "Print more detail");

  cli::Command* disks = Add(root, {.use = "disks", .shortDesc = "Disk commands"}, false);
  cli::Command* check = Add(disks, {.use = "check", .shortDesc = "Check a disk"});
  check->Flags().DefineText(&device, "device", "", "Device path (/dev/sda)");
  check->MarkFlagRequired("device");
  Add(disks, {.use = "list", .shortDesc = "List the disks"});

  cli::Command* exists = Add(root, {.use = "exists", .shortDesc = "Test for a path to exist"});
  exists->Flags().DefineText(&existsPath, "path", 'p', "", "Path to test for existence");
  exists->MarkFlagRequired("path");

  cli::Command* fetch = Add(root, {.use = "fetch", .shortDesc = "Fetch a package"});
  // Same name and letter as the root's persistent flag but a different variable, so a test can
  // tell which of the two a -v reached.
  fetch->Flags().DefineBool(&fetchVerbose, "verbose", 'v', false, "Verbose transfer");
  fetch->Flags().DefineText(&mirror, "mirror", 'M', "", "Mirror to fetch from");
  fetch->MarkFlagRequired("mirror");

  cli::Command* files = Add(root, {.use = "files", .shortDesc = "Read and remove files"}, false);
  // Defined once on the group, so rm and stat share filesPath; the -p of exists writes to
  // existsPath instead.
  files->PersistentFlags().DefineText(&filesPath, "path", 'p', "", "Path");
  files->MarkPersistentFlagRequired("path");
  cli::Command* rm = Add(files, {.use = "rm", .shortDesc = "remove a file or directory"});
  rm->Flags().DefineBool(&recurse, "recurse", 'r', false, "Recursively remove");
  rm->Flags().DefineBool(&force, "force", 'f', false, "Force remove");
  cli::Command* stat = Add(files, {.use = "stat", .shortDesc = "Show the status of a file"});
  // The letter f means force under rm and file-system here, each with its own variable.
  stat->Flags().DefineBool(&fileSystem, "file-system", 'f', false, "display file system status");
  stat->Flags().DefineText(&format, "format", 'c', "", "use the specified FORMAT instead of default");

  cli::Command* greet = Add(root, {.use = "greet", .shortDesc = "Greet someone by name"});
  greet->Flags().DefineText(&name, "name", 'n', "", "Name to greet");
  greet->MarkFlagRequired("name");

  // The longest name at the root, 14 characters, which sets the width of the name column in
  // RootUsage.
  cli::Command* power = Add(root, {.use = "power_shutdown", .shortDesc = "Shut down the machine"});
  power->Flags().DefineBool(&reboot, "reboot", 'r', false, "Restart afterwards");
  power->Flags().DefineBool(&halt, "halt", 'H', false, "Halt afterwards");

  Add(root, {.use = "relay",
             .shortDesc = "relay words to another program",
             .longDesc = "Passes every word after its name to another program, unchanged",
             .example = "demo relay status --all"});

  cli::Command* script = Add(
      root, {.use = "script",
             .shortDesc = "Run a script",
             .longDesc = "Runs a script from a work directory. Its own words MUST come after\n"
                         "the flag terminator '--', with all flags before it.",
             .example = "demo script --workdir /srv/work --py python3 -- --name value"});
  script->Flags().DefineText(&workDir, "workdir", "/srv/work", "Work directory which holds the script");
  script->Flags().DefineText(&python, "py", "python", "Python version for running the script");
  script->Flags().DefineText(&relPath, "relpath", "./tools/script",
                             "Path of the script in the work directory. This is typically the "
                             "path to the tools module");

  cli::Command* setup = Add(root, {.use = "setup", .shortDesc = "Setup commands"}, false);
  Add(setup, {.use = "prepare", .shortDesc = "Prepare the machine"});
}

std::string RootUsage(bool withHelpFlag) {
  // The list is in name order and includes completion and help, which the constructor does not
  // add. Starting from a std::string lets + join the literals, and the conditional needs its
  // parentheses because + binds tighter than ?:.
  return std::string(
             "Usage:\n"
             "  demo [command]\n"
             "\n"
             "Available Commands:\n"
             "  completion     generate the autocompletion script for the specified shell\n"
             "  disks          Disk commands\n"
             "  exists         Test for a path to exist\n"
             "  fetch          Fetch a package\n"
             "  files          Read and remove files\n"
             "  greet          Greet someone by name\n"
             "  help           Help about any command\n"
             "  power_shutdown Shut down the machine\n"
             "  relay          relay words to another program\n"
             "  script         Run a script\n"
             "  setup          Setup commands\n"
             "\n"
             "Flags:\n") +
         (withHelpFlag ? "  -h, --help      help for demo\n" : "") +
         "  -v, --verbose   Print more detail\n"
         "\n"
         "Use \"demo [command] --help\" for more information about a command.\n";
}

}  // namespace cli_test
