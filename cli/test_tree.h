// A tree shaped like the tool's own, with recorder run operations, for
// checking the layer's output byte for byte.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/command.h"

namespace cli_test {

struct Outcome {
  bool ok = false;
  std::string out;
  std::string err;
};

// Runs one command line against `root` with buffer sinks.
Outcome RunLine(cli::Command& root, const cli::Args& args,
                std::vector<std::string>* debugLines = nullptr);

class ToolTree {
 public:
  ToolTree();
  ToolTree(const ToolTree&) = delete;
  ToolTree& operator=(const ToolTree&) = delete;

  Outcome Run(const cli::Args& args) { return RunLine(*root, args, &debugLines); }
  cli::Command& Find(const std::string& path);  // e.g. "files stat"

  cli::Command* root = nullptr;
  // "prerun <path> <args>" and "run <path> <args>", in order.
  std::vector<std::string> events;
  std::vector<std::string> debugLines;

  bool verbose = false, reboot = false, halt = false, fileSystem = false, recurse = false,
       force = false, fstrimVerbose = false;
  std::string deviceId, fsPath, format, mountpoint, nic, workDir, python, relPath, ovsDevice,
      testPath;

 private:
  cli::Command* Add(cli::Command* parent, cli::CommandFields fields, bool runnable = true);
  std::vector<std::unique_ptr<cli::Command>> commands_;
};

}  // namespace cli_test

namespace cli_test {

// The root's usage text in the tree above, with or without its help flag.
std::string RootUsage(bool withHelpFlag);
inline std::string RootHelp() { return "Execute TOV commands with privilege\n\n" + RootUsage(true); }

}  // namespace cli_test
