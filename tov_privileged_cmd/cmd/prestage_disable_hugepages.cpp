#include "base/exit_status.h"
#include "tov_privileged_cmd/cmd/commands.h"
#include "tov_privileged_cmd/cmd/root_command.h"

namespace commands {

namespace {

struct Step {
  const char* program;
  std::vector<std::string> args;
};

// Runs the steps in order and stops at the first that fails, ending the tool
// with its status; earlier steps are not undone.
bool RunPrestageDisableHugepages(cli::Command& cmd, const cli::Args&, std::string*) {
  const Step steps[] = {
      {"service", {"libvirtd", "stop"}},
      {"mkdir", {"-p", "/var/run/pressured"}},
      {"touch", {"/var/run/pressured/disable"}},
      {"sh", {"-c", "echo 0 > /proc/sys/vm/nr_hugepages"}},
  };
  for (const Step& step : steps) {
    tovexec::ChildCommand child = SudoChild(cmd, step.program, step.args);
    int code = RunChild(cmd, child);
    if (code != 0) base::ExitWithChildStatus(code);
  }
  return true;
}

cli::Command disableHugepagesCmd({
    .use = "disable_hugepages",
    .shortDesc = "Disable hugepages on ORN",
    .run = RunPrestageDisableHugepages,
});

}  // namespace

cli::Command& DefineDisableHugepages() { return disableHugepagesCmd; }

}  // namespace commands
