// A small command tree of the tests' own, with recorder run operations, for
// checking the layer's output byte for byte. Its shape covers what the layer
// distinguishes: groups and leaves, a persistent flag at the root and in a
// group, required flags, an own flag that shadows an inherited one, flags
// with defaults, descriptions and examples.
//
//   demo                      -v --verbose (persistent)
//   ├── disks                 group
//   │   ├── check             --device (required)
//   │   └── list
//   ├── exists                -p --path (required)
//   ├── fetch                 -v --verbose (own), -M --mirror (required)
//   ├── files                 group; -p --path (persistent, required)
//   │   ├── rm                -r --recurse, -f --force
//   │   └── stat              -f --file-system, -c --format
//   ├── greet                 -n --name (required)
//   ├── power_shutdown        -r --reboot, -H --halt
//   ├── relay                 long description, example
//   ├── script                --workdir, --py, --relpath with defaults
//   └── setup                 group
//       └── prepare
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
  std::string writeFailure{};
  bool operator==(const Outcome&) const = default;
};

// Runs one command line against `root` with buffer sinks.
Outcome RunLine(cli::Command& root, const cli::Args& args,
                std::vector<std::string>* debugLines = nullptr);

class SampleTree {
 public:
  SampleTree();
  SampleTree(const SampleTree&) = delete;
  SampleTree& operator=(const SampleTree&) = delete;

  Outcome Run(const cli::Args& args) { return RunLine(*root, args, &debugLines); }
  cli::Command& Find(const std::string& path);  // e.g. "files stat"

  cli::Command* root = nullptr;
  // "prerun <path> <args>" and "run <path> <args>", in order.
  std::vector<std::string> events;
  std::vector<std::string> debugLines;

  bool verbose = false, reboot = false, halt = false, fileSystem = false, recurse = false,
       force = false, fetchVerbose = false;
  std::string device, filesPath, format, mirror, name, workDir, python, relPath, existsPath;

 private:
  cli::Command* Add(cli::Command* parent, cli::CommandFields fields, bool runnable = true);
  std::vector<std::unique_ptr<cli::Command>> commands_;
};

// The root's help and its usage text, with or without the root's help flag
// (a help topic that is not found shows the root's usage without it).
std::string RootUsage(bool withHelpFlag);
inline std::string RootHelp() { return "Demonstrates the command-line layer\n\n" + RootUsage(true); }

}  // namespace cli_test
