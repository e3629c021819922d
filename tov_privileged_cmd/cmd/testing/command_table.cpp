/*
 * Holds the expected results as tables of literal rows, each built on the first call of its
 * function and then handed out by reference to the same static object. The texts are complete
 * expected outputs, so spacing, blank lines, odd spellings and the order of words are part of what
 * they state. The tables are not independent: CommandLineErrors cuts the usage part of some
 * messages out of HelpTexts, by way of HelpOf and UsageOf. An edit to the help of getmac or of
 * files rm therefore changes the expected errors of those commands too.
 */
#include "tov_privileged_cmd/cmd/testing/command_table.h"

namespace command_table {

// The texts repeat what the command definitions supply, so both sides must change together.
// DefineTovHelper shows how: its longDesc opens the tov_helper row, while its shortDesc appears in
// the root's command list instead. The test command has no longDesc, so its row opens with the
// shortDesc. A non-empty default such as "python" for --py is printed as (default "python"), and
// the empty default of test's --path prints nothing.
const std::vector<Help>& HelpTexts() {
  // The first row has an empty path and is the root's help. Flags are listed by their long names,
  // not in the order they are defined: DefineTovHelper defines workdir, py, relpath, but its row
  // shows help, py, relpath, workdir. A new flag therefore goes into its sorted place, and a
  // longer flag name also shifts the column of descriptions in its block.
  static const std::vector<Help> rows = {
      {{},
       "Execute TOV commands with privilege\n"
       "\n"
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
       "Flags:\n"
       "  -h, --help      help for tov_priviliged_cmd\n"
       "  -v, --verbose   Run with extra logging\n"
       "\n"
       "Use \"tov_priviliged_cmd [command] --help\" for more information about a command.\n"},
      {{"ketra_shutdown"},
       "Shutdown or reboot the ketra\n"
       "\n"
       "Usage:\n"
       "  tov_priviliged_cmd ketra_shutdown [flags]\n"
       "\n"
       "Flags:\n"
       "  -H, --halt     Halt the ketra\n"
       "  -h, --help     help for ketra_shutdown\n"
       "  -r, --reboot   Reboot the ketra\n"
       "\n"
       "Global Flags:\n"
       "  -v, --verbose   Run with extra logging\n"},
      {{"disk_checks"},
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
       "Use \"tov_priviliged_cmd disk_checks [command] --help\" for more information about a command.\n"},
      {{"disk_checks", "mdadm"},
       "Run mdadm disk check with sudo\n"
       "\n"
       "Usage:\n"
       "  tov_priviliged_cmd disk_checks mdadm [flags]\n"
       "\n"
       "Flags:\n"
       "      --device string   Device path (/dev/md0)\n"
       "  -h, --help            help for mdadm\n"
       "\n"
       "Global Flags:\n"
       "  -v, --verbose   Run with extra logging\n"},
      {{"disk_checks", "nvme"},
       "Run nvme list with sudo\n"
       "\n"
       "Usage:\n"
       "  tov_priviliged_cmd disk_checks nvme [flags]\n"
       "\n"
       "Flags:\n"
       "  -h, --help   help for nvme\n"
       "\n"
       "Global Flags:\n"
       "  -v, --verbose   Run with extra logging\n"},
      {{"disk_checks", "sg_inq"},
       "Run sg_inq disk check with sudo\n"
       "\n"
       "Usage:\n"
       "  tov_priviliged_cmd disk_checks sg_inq [flags]\n"
       "\n"
       "Flags:\n"
       "      --device string   Device path (/dev/md0)\n"
       "  -h, --help            help for sg_inq\n"
       "\n"
       "Global Flags:\n"
       "  -v, --verbose   Run with extra logging\n"},
      {{"disk_checks", "smartctl"},
       "Run smartctl disk check with sudo\n"
       "\n"
       "Usage:\n"
       "  tov_priviliged_cmd disk_checks smartctl [flags]\n"
       "\n"
       "Flags:\n"
       "      --device string   Device path (/dev/md0)\n"
       "  -h, --help            help for smartctl\n"
       "\n"
       "Global Flags:\n"
       "  -v, --verbose   Run with extra logging\n"},
      {{"files"},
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
       "Use \"tov_priviliged_cmd files [command] --help\" for more information about a command.\n"},
      {{"files", "stat"},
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
       "  -v, --verbose       Run with extra logging\n"},
      {{"files", "rm"},
       "remove a file or directory\n"
       "\n"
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
       "  -v, --verbose       Run with extra logging\n"},
      {{"fstrim"},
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
       "  -v, --verbose   Run with extra logging\n"},
      {{"getmac"},
       "Get the mac address of the given nic\n"
       "\n"
       "Usage:\n"
       "  tov_priviliged_cmd getmac [flags]\n"
       "\n"
       "Flags:\n"
       "  -h, --help         help for getmac\n"
       "  -n, --nic string   Nic device\n"
       "\n"
       "Global Flags:\n"
       "  -v, --verbose   Run with extra logging\n"},
      {{"impitool"},
       "Execute ipmitool with sudo. Any arguments passed in are passed directly to impitool\n"
       "\n"
       "Usage:\n"
       "  tov_priviliged_cmd impitool [flags]\n"
       "\n"
       "Examples:\n"
       "tov_privileged_cmd ipmitool chasis power cycle\n"
       "\n"
       "Flags:\n"
       "  -h, --help   help for impitool\n"
       "\n"
       "Global Flags:\n"
       "  -v, --verbose   Run with extra logging\n"},
      {{"tov_helper"},
       "Execute the tov helper with the ability for modules to call into sudo. All args that are to be\n"
       "pass into tov_helper MUST come after the flag terminator '--', with all flags specified before.\n"
       "\n"
       "Usage:\n"
       "  tov_priviliged_cmd tov_helper [flags]\n"
       "\n"
       "Examples:\n"
       "tov_privileged_cmd tov_helper --workdir /home/velmora/tov_staging/ --py python3.9 --ref_name name --entity_id 'id' --entity_model 'model'\n"
       "\n"
       "Flags:\n"
       "  -h, --help             help for tov_helper\n"
       "      --py string        Python version for running tov_helper script (default \"python\")\n"
       "      --relpath string   Relative path to find tov_helper in the workdir. This is typically the path to the tools module (default \"./velmora/tools/tov_helper\")\n"
       "      --workdir string   Work directory which will contain tov_helper script (default \"/home/velmora/tov_staging\")\n"
       "\n"
       "Global Flags:\n"
       "  -v, --verbose   Run with extra logging\n"},
      {{"lsiutil"},
       "run lsiutil with sudo\n"
       "\n"
       "Usage:\n"
       "  tov_priviliged_cmd lsiutil [flags]\n"
       "\n"
       "Flags:\n"
       "  -h, --help   help for lsiutil\n"
       "\n"
       "Global Flags:\n"
       "  -v, --verbose   Run with extra logging\n"},
      {{"ovslacp"},
       "Check LACP status of the device\n"
       "\n"
       "Usage:\n"
       "  tov_priviliged_cmd ovslacp [flags]\n"
       "\n"
       "Flags:\n"
       "  -d, --device string   Device to check lacp status on\n"
       "  -h, --help            help for ovslacp\n"
       "\n"
       "Global Flags:\n"
       "  -v, --verbose   Run with extra logging\n"},
      {{"prestage"},
       "Execute prestage commands\n"
       "\n"
       "Usage:\n"
       "  tov_priviliged_cmd prestage [command]\n"
       "\n"
       "Available Commands:\n"
       "  disable_hugepages Disable hugepages on ORN\n"
       "\n"
       "Flags:\n"
       "  -h, --help   help for prestage\n"
       "\n"
       "Global Flags:\n"
       "  -v, --verbose   Run with extra logging\n"
       "\n"
       "Use \"tov_priviliged_cmd prestage [command] --help\" for more information about a command.\n"},
      {{"prestage", "disable_hugepages"},
       "Disable hugepages on ORN\n"
       "\n"
       "Usage:\n"
       "  tov_priviliged_cmd prestage disable_hugepages [flags]\n"
       "\n"
       "Flags:\n"
       "  -h, --help   help for disable_hugepages\n"
       "\n"
       "Global Flags:\n"
       "  -v, --verbose   Run with extra logging\n"},
      {{"test"},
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
       "  -v, --verbose   Run with extra logging\n"},
      {{"vsish"},
       "Run vsish to get uefi boot mode\n"
       "\n"
       "Usage:\n"
       "  tov_priviliged_cmd vsish [flags]\n"
       "\n"
       "Flags:\n"
       "  -h, --help   help for vsish\n"
       "\n"
       "Global Flags:\n"
       "  -v, --verbose   Run with extra logging\n"},
      {{"yum_kernel"},
       "Run 'yum remove -y kernel'\n"
       "\n"
       "Usage:\n"
       "  tov_priviliged_cmd yum_kernel [flags]\n"
       "\n"
       "Flags:\n"
       "  -h, --help   help for yum_kernel\n"
       "\n"
       "Global Flags:\n"
       "  -v, --verbose   Run with extra logging\n"},
      {{"completion"},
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
       "Use \"tov_priviliged_cmd completion [command] --help\" for more information about a command.\n"},
      {{"help"},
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
       "  -v, --verbose   Run with extra logging\n"},
  };
  // The rows are const and live until the program's static objects are destroyed, so callers may
  // keep pointers into them, as HelpOf's callers do.
  return rows;
}

// Matches the whole path, word for word and in order: {"files", "rm"} finds a row, {"rm"} alone
// does not, and an empty path finds the root's help. The result points into the static table, so
// the caller must not free it.
const std::string* HelpOf(const Words& path) {
  // A linear search is enough for a table this small. If two rows had the same path, the first
  // would win and the second would never be returned.
  for (const Help& row : HelpTexts()) {
    // The loop variable must stay a reference: the address taken here is that of the text inside
    // the static row. With a copy per iteration, the pointer would dangle as soon as the function
    // returned.
    if (row.path == path) return &row.text;
  }
  // Callers that dereference the result directly, as CommandLineErrors does, rely on the row being
  // there; renaming or removing a path they use would make them dereference null.
  return nullptr;
}

// Cuts at the first "Usage:", matched with its capital letter, and keeps everything to the end,
// global flags included. For getmac the description is 36 characters and two newlines, so find
// gives 38 and the result starts there. The argument must contain that word: otherwise find gives
// npos and substr throws std::out_of_range. A description that itself held "Usage:" would move the
// cut forward.
std::string UsageOf(const std::string& help) { return help.substr(help.find("Usage:")); }

// Program words are separate elements, not a shell line, so a path such as "/a b" stays one
// argument and quotes or "*" in it are expected back unchanged. Several rows differ only in how
// the same request is spelled (short or long flag, flag before or after the subcommand), which
// pins down that the spelling does not alter the program that runs.
const std::vector<SudoRun>& SudoRuns() {
  // The output order of flags is fixed: both "-r -f" and "-f -r" give rm -r -f, and in "-rfp" the
  // last letter takes the next word, "/x", as its value. An empty --format adds no -c, yet an
  // empty mdadm --device still passes an empty operand. -H becomes shutdown's -h because -h is
  // this tool's help flag. The "--" after impitool is dropped and the words behind it are passed
  // on. Only the row with "-v" before files sets debugLog; the same "-v" before fstrim ends up in
  // fstrim's own arguments.
  static const std::vector<SudoRun> rows = {
      {{"ketra_shutdown", "-r"}, {"shutdown", "-r", "now"}},
      {{"ketra_shutdown", "--reboot"}, {"shutdown", "-r", "now"}},
      {{"ketra_shutdown", "-H"}, {"shutdown", "-h", "now"}},
      {{"ketra_shutdown", "--halt"}, {"shutdown", "-h", "now"}},
      {{"disk_checks", "mdadm", "--device", "/dev/md0"}, {"/usr/sbin/mdadm", "--detail", "/dev/md0"}},
      {{"disk_checks", "mdadm", "--device="}, {"/usr/sbin/mdadm", "--detail", ""}},
      {{"disk_checks", "nvme"}, {"/usr/sbin/nvme", "list"}},
      {{"disk_checks", "sg_inq", "--device", "/dev/sg0"}, {"sg_inq", "/dev/sg0"}},
      {{"disk_checks", "smartctl", "--device", "/dev/sda"}, {"/usr/sbin/smartctl", "-i", "/dev/sda"}},
      {{"files", "stat", "--path", "/x"}, {"stat", "/x"}},
      {{"files", "stat", "-p", "/a b"}, {"stat", "/a b"}},
      {{"files", "stat", "--path", "a b*\\\"'"}, {"stat", "a b*\\\"'"}},
      {{"files", "stat", "-f", "-c", "%s", "--path", "/x"}, {"stat", "-f", "-c", "%s", "/x"}},
      {{"files", "stat", "--path", "/x", "--format", ""}, {"stat", "/x"}},
      {{"--path", "/x", "files", "stat"}, {"stat", "/x"}},
      {{"files", "--path", "/x", "stat"}, {"stat", "/x"}},
      {{"files", "rm", "-p", "/x"}, {"rm", "/x"}},
      {{"files", "rm", "-r", "-f", "--path", "/x"}, {"rm", "-r", "-f", "/x"}},
      {{"files", "rm", "--path", "/x", "-f", "-r"}, {"rm", "-r", "-f", "/x"}},
      {{"files", "rm", "-rfp", "/x"}, {"rm", "-r", "-f", "/x"}},
      {{"-v", "files", "--path", "/x", "rm", "-rf"}, {"rm", "-r", "-f", "/x"}, true},
      {{"files", "rm", "--force=false", "-p", "/x"}, {"rm", "/x"}},
      {{"fstrim", "-M", "/mnt"}, {"fstrim", "/mnt"}},
      {{"fstrim", "--mountpoint", "/mnt"}, {"fstrim", "/mnt"}},
      {{"fstrim", "-v", "-M", "/mnt"}, {"fstrim", "-v", "/mnt"}},
      {{"fstrim", "-v", "--mountpoint", "/mnt"}, {"fstrim", "-v", "/mnt"}},
      {{"-v", "fstrim", "-M", "/mnt"}, {"fstrim", "-v", "/mnt"}},
      {{"getmac", "-n", "eth0"}, {"cat", "/sys/class/net/eth0/address"}},
      {{"getmac", "--nic", "eth0"}, {"cat", "/sys/class/net/eth0/address"}},
      {{"getmac", "--nic", "eth0", "foo"}, {"cat", "/sys/class/net/eth0/address"}},
      {{"impitool"}, {"/usr/bin/ipmitool"}},
      {{"impitool", "chassis", "power", "status"}, {"/usr/bin/ipmitool", "chassis", "power", "status"}},
      {{"impitool", "--", "-I", "lanplus"}, {"/usr/bin/ipmitool", "-I", "lanplus"}},
      {{"impitool", "--", "-I", "lanplus", "--x"}, {"/usr/bin/ipmitool", "-I", "lanplus", "--x"}},
      {{"lsiutil"}, {"/home/velmora/cluster/lib/lsi-sas/lsiutil", "-p1", "-a20,12,0,0"}},
      {{"ovslacp", "-d", "bond0"}, {"ovs-appctl", "lacp/show", "bond0"}},
      {{"test", "-p", "/x"}, {"test", "-e", "/x"}},
      {{"test", "--path", "/x"}, {"test", "-e", "/x"}},
      {{"test", "-p", "-x"}, {"test", "-e", "-x"}},
      {{"test", "--path", "-x"}, {"test", "-e", "-x"}},
      {{"vsish"}, {"vsish", "-e", "get", "/hardware/firmwareType"}},
      {{"yum_kernel"}, {"yum", "remove", "-y", "kernel", "--disableexcludes=all", "--disablerepo=\\*"}},
  };
  return rows;
}

// Covers values that parse correctly but that a command will not accept; a flag with no value at
// all belongs in CommandLineErrors. Rows for tov_helper expect status 99 and the others 2, so a
// new row needs the status of its own command. The messages name the long flag even when the short
// one was typed: "-p -rf" is answered with "--path must not begin with "-"".
const std::vector<Refusal>& Refusals() {
  // Each text once, where several rows expect it.
  const std::string dash = "must not begin with \"-\"\n";
  // Expected when the flag is present with an empty value, in both spellings, -n "" and --nic=. A
  // bare "getmac -n" is a different case, with its own message in CommandLineErrors.
  const std::string noNic = "nic device not given\n";
  // The name becomes one element of /sys/class/net/<nic>/address, as the getmac rows of SudoRuns
  // show. A "/" in it, or a name that is just "." or "..", would make cat read somewhere else:
  // "../x" would give /sys/class/net/../x/address.
  const std::string nicName = "nic device must be a single interface name\n";
  // Used for ovslacp alone. An empty --device is not refused everywhere: SudoRuns expects mdadm to
  // run with an empty operand.
  const std::string noDevice = "device must be given\n";
  // Must stay word for word what RunTestPath passes to FailCheck, plus the newline at the end. It
  // is expected for an empty path only; "-x" is accepted by test and has its row in SudoRuns.
  const std::string noPath = "path not provide\n";
  // The rows copy the strings above while the table is built on the first call, so they do not
  // depend on those locals afterwards. The tov_helper rows follow CheckArguments, which tests the
  // leading "-" first, then the empty work directory, the absolute path, ".." and the interpreter
  // name. Each row breaks one of these rules and leaves the other flags at their defaults, so the
  // message expected does not depend on that order. "sh" fails because IsInterpreterName wants the
  // name to start with "python".
  static const std::vector<Refusal> rows = {
      {{"ketra_shutdown"}, "one of halt or reboot must be given\n", 2},
      {{"ketra_shutdown", "-r", "-H"}, "can not provide both halt and reboot\n", 2},
      {{"getmac", "-n", ""}, noNic, 2},
      {{"getmac", "--nic="}, noNic, 2},
      {{"getmac", "-n", "../eth0"}, nicName, 2},
      {{"getmac", "--nic", "../x"}, nicName, 2},
      {{"getmac", "--nic", ".."}, nicName, 2},
      {{"getmac", "-n", ".."}, nicName, 2},
      {{"getmac", "--nic", "."}, nicName, 2},
      {{"getmac", "-n", "."}, nicName, 2},
      {{"getmac", "--nic", "a/b"}, nicName, 2},
      {{"ovslacp", "-d", ""}, noDevice, 2},
      {{"ovslacp", "--device="}, noDevice, 2},
      {{"test", "-p", ""}, noPath, 2},
      {{"test", "--path="}, noPath, 2},
      // Values a program running as root would read as options.
      {{"files", "rm", "--path", "-rf"}, "--path " + dash, 2},
      {{"files", "rm", "-p", "-rf"}, "--path " + dash, 2},
      {{"files", "stat", "-p", "--version"}, "--path " + dash, 2},
      {{"files", "stat", "-p", "-x"}, "--path " + dash, 2},
      {{"fstrim", "-M", "--all"}, "--mountpoint " + dash, 2},
      {{"fstrim", "-M", "-a"}, "--mountpoint " + dash, 2},
      {{"disk_checks", "mdadm", "--device", "--stop"}, "--device " + dash, 2},
      {{"disk_checks", "mdadm", "--device", "-x"}, "--device " + dash, 2},
      {{"disk_checks", "sg_inq", "--device=-v"}, "--device " + dash, 2},
      {{"disk_checks", "sg_inq", "--device=-x"}, "--device " + dash, 2},
      {{"disk_checks", "smartctl", "--device", "-a"}, "--device " + dash, 2},
      {{"disk_checks", "smartctl", "--device", "--all"}, "--device " + dash, 2},
      {{"ovslacp", "-d", "-x"}, "--device " + dash, 2},
      // The helper's refusals end the tool as its other failures do.
      {{"tov_helper", "--workdir", "-x"}, "--workdir " + dash, 99},
      {{"tov_helper", "--relpath", "-c"}, "--relpath " + dash, 99},
      {{"tov_helper", "--workdir", ""}, "--workdir must not be empty\n", 99},
      {{"tov_helper", "--relpath", "/tmp/x"}, "--relpath must be relative to the work directory\n", 99},
      {{"tov_helper", "--relpath", "a/../../x"}, "--relpath must not contain \"..\"\n", 99},
      {{"tov_helper", "--py", "sh"}, "--py must be python, optionally followed by a version such as python3.9\n", 99},
  };
  return rows;
}

// Building this table calls HelpOf, and so builds the help table first if nothing has yet. Because
// both are function-local statics, that order holds whichever table a caller asks for first; as
// namespace-scope objects in different source files they would have no such guarantee.
const std::vector<CommandLineError>& CommandLineErrors() {
  // Ends the unknown-command messages, which point to the help instead of printing a usage text.
  // It has to be defined before the rows, which copy it.
  static const std::string seeHelp = "Run 'tov_priviliged_cmd --help' for usage.\n";
  // Two shapes of message appear here. An unknown command may list suggestions, one per line after
  // a tab: "f" gets both files and fstrim, while "smartctl", which exists only below disk_checks,
  // gets none. A bad flag is followed by the usage of the command it was given to; the help text
  // already ends in a newline, so the added "\n" leaves an empty line at the end. "--force=no" is
  // rejected here, whereas SudoRuns accepts "--force=false".
  static const std::vector<CommandLineError> rows = {
      {{"ipmitool"},
       "Error: unknown command \"ipmitool\" for \"tov_priviliged_cmd\"\n\nDid you mean this?\n\timpitool\n\n" +
           seeHelp},
      {{"f"}, "Error: unknown command \"f\" for \"tov_priviliged_cmd\"\n\nDid you mean this?\n\tfiles\n\tfstrim\n\n" +
                  seeHelp},
      {{"getmax"},
       "Error: unknown command \"getmax\" for \"tov_priviliged_cmd\"\n\nDid you mean this?\n\tgetmac\n\n" + seeHelp},
      {{"smartctl"}, "Error: unknown command \"smartctl\" for \"tov_priviliged_cmd\"\n" + seeHelp},
      {{"getmac", "--bogus"}, "Error: unknown flag: --bogus\n" + UsageOf(*HelpOf({"getmac"})) + "\n"},
      {{"getmac", "-n"}, "Error: flag needs an argument: 'n' in -n\n" + UsageOf(*HelpOf({"getmac"})) + "\n"},
      {{"files", "rm", "--force=no", "-p", "/x"},
       "Error: invalid argument \"no\" for \"-f, --force\" flag: bool: parsing \"no\": invalid syntax\n" +
           UsageOf(*HelpOf({"files", "rm"})) + "\n"},
  };
  return rows;
}

// These rows hold only program vectors, without a command line, because they all belong to the one
// prestage command; the position of a row is part of what is expected.
const std::vector<Words>& PrestageSteps() {
  // mkdir comes before touch, which cannot create a file in a directory that does not exist; -p
  // lets mkdir succeed when the directory is already there. The last step needs sh because ">" is
  // shell syntax: given straight to echo it would be printed as a word. Since sudo starts that
  // shell, the redirection is opened with root's rights, and the whole script must remain a single
  // element after "-c".
  static const std::vector<Words> rows = {
      {"service", "libvirtd", "stop"},
      {"mkdir", "-p", "/var/run/pressured"},
      {"touch", "/var/run/pressured/disable"},
      {"sh", "-c", "echo 0 > /proc/sys/vm/nr_hugepages"},
  };
  return rows;
}

}  // namespace command_table
