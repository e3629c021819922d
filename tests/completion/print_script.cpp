// Prints a completion script, for the shell tests:
//   print_script bash|zsh|fish|powershell [--no-descriptions] [name [program...]]
// The name defaults to the tool's root name and the programs to that name and
// the program's file name.
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "cli/completion/scripts.h"

namespace {

bool WriteAll(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(STDOUT_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool descriptions = true;
  if (args.size() > 1 && args[1] == "--no-descriptions") {
    descriptions = false;
    args.erase(args.begin() + 1);
  }
  if (args.empty()) {
    WriteAll("usage: print_script bash|zsh|fish|powershell [--no-descriptions] [name [program...]]\n");
    return 2;
  }
  const std::string name = args.size() > 1 ? args[1] : "tov_priviliged_cmd";
  std::vector<std::string> programs = {"tov_priviliged_cmd", "tov_privileged_cmd"};
  if (args.size() > 2) programs.assign(args.begin() + 2, args.end());
  std::string script;
  if (args[0] == "bash") {
    script = cli::BashCompletion(name, programs, descriptions);
  } else if (args[0] == "zsh") {
    script = cli::ZshCompletion(name, programs, descriptions);
  } else if (args[0] == "fish") {
    script = cli::FishCompletion(name, programs, descriptions);
  } else if (args[0] == "powershell") {
    script = cli::PowerShellCompletion(name, programs, descriptions);
  } else {
    WriteAll("unknown shell: " + args[0] + "\n");
    return 2;
  }
  return WriteAll(script) ? 0 : 1;
}
