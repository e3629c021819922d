#include "tov_privileged_cmd/cmd/testing/command_table.h"

namespace command_table {

const std::vector<SudoRun>& SudoRuns() {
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

const std::vector<Refusal>& Refusals() {
  // Each text once, where several rows expect it.
  const std::string dash = "must not begin with \"-\"\n";
  const std::string noNic = "nic device not given\n";
  const std::string nicName = "nic device must be a single interface name\n";
  const std::string noDevice = "device must be given\n";
  const std::string noPath = "path not provide\n";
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

}  // namespace command_table
