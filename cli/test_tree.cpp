/*
 * Builds a command tree whose run operations only record that they were called, and runs command
 * lines against it with output captured in strings. The ToolTree constructor adds the root first
 * and then its descendants through Add, which owns the commands; parsed flag values land in the
 * tree's public members and calls in events. RunLine executes one line and returns the result with
 * both output texts. RootUsage holds the usage text expected for this same tree, so a change to
 * the root's children or flags must be made in both places.
 */
#include "cli/test_tree.h"

#include <gtest/gtest.h>

#include <sstream>
#include <tuple>

#include "cli/text.h"

namespace cli_test {

// The sinks live on this stack frame and io only points to them, so their texts are moved out once
// Execute has returned. Without debugLines, io.debugFile is left as IO initialises it.
Outcome RunLine(cli::Command& root, const cli::Args& args, std::vector<std::string>* debugLines) {
  cli::StringSink out;
  cli::StringSink err;
  cli::IO io{.out = &out, .err = &err};
  if (debugLines != nullptr) {
    io.debugFile = [debugLines](std::string_view line) { debugLines->emplace_back(line); };
  }
  Outcome outcome;
  outcome.ok = cli::Execute(root, args, io);
  outcome.out = std::move(out.text);
  outcome.err = std::move(err.text);
  return outcome;
}

// A runnable command gets a recorder as its run operation, replacing whatever fields.run held; a
// group such as "files" passes false and keeps its fields untouched. The recorder captures this,
// so it writes to the events of the very tree that created it, which is why a ToolTree cannot be
// copied.
cli::Command* ToolTree::Add(cli::Command* parent, cli::CommandFields fields, bool runnable) {
  if (runnable) {
    fields.run = [this](cli::Command& cmd, const cli::Args& args, std::string*) {
      events.push_back("run " + cmd.CommandPath() + " " + cli::FormatList(args));
      return true;
    };
  }
  // Each command has its own allocation, so the raw pointers given to parents and callers stay
  // valid when the vector grows.
  commands_.push_back(std::make_unique<cli::Command>(std::move(fields)));
  cli::Command* cmd = commands_.back().get();
  if (parent != nullptr) parent->AddCommand(cmd);
  return cmd;
}

// Splits the path at whitespace and descends one name per word, so "files stat" goes from the root
// to files to stat. An empty path gives the root.
cli::Command& ToolTree::Find(const std::string& path) {
  cli::Command* cmd = root;
  std::istringstream words(path);
  for (std::string word; words >> word;) {
    cli::Command* next = nullptr;
    for (cli::Command* child : cmd->Commands()) {
      if (child->Name() == word) next = child;
    }
    if (next == nullptr) {
      ADD_FAILURE() << "no command " << path;
      // ADD_FAILURE marks the test as failed but does not stop it, so a valid reference must still
      // be returned.
      return *root;
    }
    cmd = next;
  }
  return *cmd;
}

ToolTree::ToolTree() {
  root = Add(nullptr,
             {.use = "tov_priviliged_cmd",
              .shortDesc = "Execute TOV commands with privilege",
              .persistentPreRun =
                  [this](cli::Command& cmd, const cli::Args& args) {
                    // The event carries the path of the command passed in, so the log shows which
                    // command the hook ran for and, by position, whether it came before the run
                    // event.
                    events.push_back("prerun " + cmd.CommandPath() + " " + cli::FormatList(args));
                  }},
             false);
  root->PersistentFlags().DefineBool(&verbose, "verbose", 'v', false, "Run with extra logging");

  cli::Command* ketra = Add(root, {.use = "ketra_shutdown", .shortDesc = "Shutdown or reboot the ketra"});
  ketra->Flags().DefineBool(&reboot, "reboot", 'r', false, "Reboot the ketra");
  ketra->Flags().DefineBool(&halt, "halt", 'H', false, "Halt the ketra");

  cli::Command* disk = Add(root, {.use = "disk_checks", .shortDesc = "Run disk checks with sudo"}, false);
  // The string literals decay to const char*, which gives the tuples one common type despite their
  // different lengths; the braced list needs that. The third element says whether the check takes
  // a device.
  for (auto [use, shortDesc, device] :
       {std::tuple{"mdadm", "Run mdadm disk check with sudo", true},
        std::tuple{"nvme", "Run nvme list with sudo", false},
        std::tuple{"sg_inq", "Run sg_inq disk check with sudo", true},
        std::tuple{"smartctl", "Run smartctl disk check with sudo", true}}) {
    cli::Command* check = Add(disk, {.use = use, .shortDesc = shortDesc});
    if (device) {
      // The three checks with a device share one variable, so deviceId alone does not tell which
      // of them was run; the events do.
      check->Flags().DefineText(&deviceId, "device", "", "Device path (/dev/md0)");
      check->MarkFlagRequired("device");
    }
  }

  cli::Command* files =
      Add(root, {.use = "files", .shortDesc = "Commands to read, write, and delete on the file system"},
          false);
  // The path is declared once on the group, as a persistent flag, and not on stat and rm
  // themselves.
  files->PersistentFlags().DefineText(&fsPath, "path", 'p', "", "Path");
  files->MarkPersistentFlagRequired("path");
  cli::Command* stat = Add(files, {.use = "stat", .shortDesc = "Run stat command"});
  stat->Flags().DefineBool(&fileSystem, "file-system", 'f', false, "display file system status");
  stat->Flags().DefineText(&format, "format", 'c', "", "use the specified FORMAT instead of default");
  cli::Command* rm = Add(files, {.use = "rm", .shortDesc = "remove a file or directory"});
  // The letter f means file-system under stat and force under rm. Each has its own variable, so a
  // test can see which command's set was used.
  rm->Flags().DefineBool(&recurse, "recurse", 'r', false, "Recursively remove");
  rm->Flags().DefineBool(&force, "force", 'f', false, "Force remove");

  cli::Command* fstrim =
      Add(root, {.use = "fstrim", .shortDesc = "discard unused blocks on a mounted filesystem"});
  // Same name and letter as the root's persistent verbose flag, but bound to fstrimVerbose, so a
  // test can tell which of the two received the value.
  fstrim->Flags().DefineBool(&fstrimVerbose, "verbose", 'v', false, "Verbose logging");
  fstrim->Flags().DefineText(&mountpoint, "mountpoint", 'M', "", "Mountpoint of the filesystem");
  fstrim->MarkFlagRequired("mountpoint");

  cli::Command* getmac = Add(root, {.use = "getmac", .shortDesc = "Get the mac address of the given nic"});
  getmac->Flags().DefineText(&nic, "nic", 'n', "", "Nic device");
  getmac->MarkFlagRequired("nic");

  Add(root, {.use = "impitool",
             .shortDesc = "run ipmitool with sudo",
             .longDesc = "Execute ipmitool with sudo. Any arguments passed in are passed directly to impitool",
             .example = "tov_privileged_cmd ipmitool chasis power cycle"});

  cli::Command* helper = Add(
      root,
      {.use = "tov_helper",
       .shortDesc = "Run tov helper with privilege",
       .longDesc = "Execute the tov helper with the ability for modules to call into sudo. All args that "
                   "are to be\npass into tov_helper MUST come after the flag terminator '--', with all "
                   "flags specified before.",
       .example = "tov_privileged_cmd tov_helper --workdir /home/velmora/tov_staging/ --py python3.9 "
                  "--ref_name name --entity_id 'id' --entity_model 'model'"});
  // These three flags have defaults that are not empty, carry no shorthand and are not marked
  // required, unlike the device and path flags elsewhere in the tree.
  helper->Flags().DefineText(&workDir, "workdir", "/home/velmora/tov_staging",
                            "Work directory which will contain tov_helper script");
  helper->Flags().DefineText(&python, "py", "python", "Python version for running tov_helper script");
  helper->Flags().DefineText(&relPath, "relpath", "./velmora/tools/tov_helper",
                            "Relative path to find tov_helper in the workdir. This is typically the "
                            "path to the tools module");

  Add(root, {.use = "lsiutil", .shortDesc = "run lsiutil with sudo"});
  cli::Command* ovs = Add(root, {.use = "ovslacp", .shortDesc = "Check LACP status of the device"});
  // Unlike the flag of the same name under disk_checks, this one has a shorthand and its own
  // variable.
  ovs->Flags().DefineText(&ovsDevice, "device", 'd', "", "Device to check lacp status on");
  ovs->MarkFlagRequired("device");
  cli::Command* prestage = Add(root, {.use = "prestage", .shortDesc = "Execute prestage commands"}, false);
  Add(prestage, {.use = "disable_hugepages", .shortDesc = "Disable hugepages on ORN"});
  cli::Command* test = Add(root, {.use = "test", .shortDesc = "Test for a path to exist"});
  // Separate from the path flag of files: it belongs to this command alone and fills testPath, not
  // fsPath.
  test->Flags().DefineText(&testPath, "path", 'p', "", "Path to test for existence");
  test->MarkFlagRequired("path");
  Add(root, {.use = "vsish", .shortDesc = "Run vsish to get uefi boot mode"});
  Add(root, {.use = "yum_kernel", .shortDesc = "Run 'yum remove -y kernel'"});
}

}  // namespace cli_test

namespace cli_test {

// The completion and help rows are expected although the constructor adds neither command. Rows
// are in alphabetical order, not the order of adding, and descriptions line up one space after the
// longest name, ketra_shutdown. Only the "-h, --help" row depends on the argument.
std::string RootUsage(bool withHelpFlag) {
  // The first piece is made a std::string so that the + operators join text; two plain literals
  // cannot be added.
  return std::string(
             "Usage:\n"
             "  tov_priviliged_cmd [command]\n"
             "\n"
             "Available Commands:\n"
             "  completion     generate the autocompletion script for the specified shell\n"
             "  disk_checks    Run disk checks with sudo\n"
             "  files          Commands to read, write, and delete on the file system\n"
             "  fstrim         discard unused blocks on a mounted filesystem\n"
             "  getmac         Get the mac address of the given nic\n"
             "  help           Help about any command\n"
             "  impitool       run ipmitool with sudo\n"
             "  ketra_shutdown Shutdown or reboot the ketra\n"
             "  lsiutil        run lsiutil with sudo\n"
             "  ovslacp        Check LACP status of the device\n"
             "  prestage       Execute prestage commands\n"
             "  test           Test for a path to exist\n"
             "  tov_helper     Run tov helper with privilege\n"
             "  vsish          Run vsish to get uefi boot mode\n"
             "  yum_kernel     Run 'yum remove -y kernel'\n"
             "\n"
             "Flags:\n") +
         (withHelpFlag ? "  -h, --help      help for tov_priviliged_cmd\n" : "") +
         "  -v, --verbose   Run with extra logging\n"
         "\n"
         "Use \"tov_priviliged_cmd [command] --help\" for more information about a command.\n";
}

}  // namespace cli_test
