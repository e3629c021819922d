// Each command's start-up step: declare its flags and attach it to its
// parent. BuildTree calls them in registration order.
#pragma once

#include <string>

#include "cli/command.h"

namespace commands {

extern cli::Command diskChecksCmd;
extern cli::Command filesCmd;
extern cli::Command prestageCmd;

// Flag variables shared by several commands.
extern std::string deviceId;  // mdadm, sg_inq, smartctl
extern std::string fsPath;    // files and its subcommands

// Declares the required --device flag on a disk check and attaches it.
void AttachDeviceCheck(cli::Command& check);

void InitKetraShutdown();
void InitDiskChecks();
void InitDiskChecksMdadm();
void InitDiskChecksNvme();
void InitDiskChecksSgInq();
void InitDiskChecksSmartctl();
void InitFsCommands();
void InitFsCommandStat();
void InitFsCommandsRm();
void InitFstrim();
void InitGetmac();
void InitIpmitool();
void InitTovHelper();
void InitLsiutil();
void InitOvsLacp();
void InitPrestage();
void InitPrestageDisableHugepages();
void InitTestPath();
void InitVsish();
void InitYumKernelRemove();

}  // namespace commands
