// The commands of the tree. Each function declares its command's flags and
// gives its record; BuildTree (root_command.cpp) calls each once and attaches
// the records to their parents, in the order a newcomer edits to add one.
#pragma once

#include <string>

#include "cli/command.h"

namespace commands {

// Flag variables shared by several commands.
extern std::string deviceId;  // mdadm, sg_inq, smartctl
extern std::string fsPath;    // files and its subcommands

// Declares the required --device flag on a disk check.
cli::Command& DeviceCheck(cli::Command& check);

cli::Command& KetraShutdownCommand();
cli::Command& DiskChecksCommand();
cli::Command& MdadmCommand();
cli::Command& NvmeCommand();
cli::Command& SgInqCommand();
cli::Command& SmartctlCommand();
cli::Command& FilesCommand();
cli::Command& StatCommand();
cli::Command& RmCommand();
cli::Command& FstrimCommand();
cli::Command& GetmacCommand();
cli::Command& IpmitoolCommand();
cli::Command& TovHelperCommand();
cli::Command& LsiutilCommand();
cli::Command& OvsLacpCommand();
cli::Command& PrestageCommand();
cli::Command& DisableHugepagesCommand();
cli::Command& TestPathCommand();
cli::Command& VsishCommand();
cli::Command& YumKernelRemoveCommand();

}  // namespace commands
