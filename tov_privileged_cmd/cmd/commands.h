// The commands of the tree. Each Define function declares its command's
// flags and gives its record: it is called once, by BuildTree
// (root_command.cpp), which attaches the records to their parents. A new
// command adds its Define function here and one line there.
#pragma once

#include <string>

#include "cli/command.h"

namespace commands {

// Flag variables shared by several commands.
extern std::string deviceId;  // mdadm, sg_inq, smartctl
extern std::string fsPath;    // files and its subcommands

// Declares the required --device flag on a disk check.
cli::Command& DefineDeviceFlag(cli::Command& check);

cli::Command& DefineKetraShutdown();
cli::Command& DefineDiskChecks();
cli::Command& DefineMdadm();
cli::Command& DefineNvme();
cli::Command& DefineSgInq();
cli::Command& DefineSmartctl();
cli::Command& DefineFiles();
cli::Command& DefineStat();
cli::Command& DefineRm();
cli::Command& DefineFstrim();
cli::Command& DefineGetmac();
cli::Command& DefineIpmitool();
cli::Command& DefineTovHelper();
cli::Command& DefineLsiutil();
cli::Command& DefineOvsLacp();
cli::Command& DefinePrestage();
cli::Command& DefineDisableHugepages();
cli::Command& DefineTestPath();
cli::Command& DefineVsish();
cli::Command& DefineYumKernelRemove();

}  // namespace commands
