// The built tool run as its callers run it, against a stand-in sudo that
// records the argument vector it receives.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>


#include "tests/support/caller.h"

namespace {

using ::testing::ElementsAre;
using tovtest::Argv;
using tovtest::FullyMatches;
using tovtest::RunResult;
using tovtest::setUidLine;

class StubTool : public tovtest::RecordingTest {
 protected:
  RunResult Run(const Argv& args, std::vector<std::string> env = {}, const std::string& tool = STUB_TOOL) {
    return RunRecorded(tool, args, {.env = env});
  }
};

struct CatalogueCase {
  Argv args;
  Argv sudoArgv;
};
void PrintTo(const CatalogueCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.args); }

class Catalogue : public StubTool, public ::testing::WithParamInterface<CatalogueCase> {};

TEST_P(Catalogue, RunsExactlyThisVectorUnderSudo) {
  RunResult r = Run(GetParam().args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, FullyMatches(setUidLine));
  EXPECT_THAT(Calls(), ElementsAre(GetParam().sudoArgv));
}

INSTANTIATE_TEST_SUITE_P(
    EveryFixedCommand, Catalogue,
    ::testing::Values(
        CatalogueCase{{"ketra_shutdown", "-r"}, {"sudo", "shutdown", "-r", "now"}},
        CatalogueCase{{"ketra_shutdown", "--halt"}, {"sudo", "shutdown", "-h", "now"}},
        CatalogueCase{{"ketra_shutdown", "-H"}, {"sudo", "shutdown", "-h", "now"}},
        CatalogueCase{{"disk_checks", "mdadm", "--device", "/dev/md0"},
                      {"sudo", "/usr/sbin/mdadm", "--detail", "/dev/md0"}},
        CatalogueCase{{"disk_checks", "mdadm", "--device="},
                      {"sudo", "/usr/sbin/mdadm", "--detail", ""}},
        CatalogueCase{{"disk_checks", "nvme"}, {"sudo", "/usr/sbin/nvme", "list"}},
        CatalogueCase{{"disk_checks", "sg_inq", "--device", "/dev/sg0"}, {"sudo", "sg_inq", "/dev/sg0"}},
        CatalogueCase{{"disk_checks", "smartctl", "--device", "/dev/sda"},
                      {"sudo", "/usr/sbin/smartctl", "-i", "/dev/sda"}},
        CatalogueCase{{"files", "stat", "--path", "/x"}, {"sudo", "stat", "/x"}},
        CatalogueCase{{"files", "stat", "-f", "-c", "%s", "--path", "/x"},
                      {"sudo", "stat", "-f", "-c", "%s", "/x"}},
        CatalogueCase{{"files", "stat", "--path", "/x", "--format", ""}, {"sudo", "stat", "/x"}},
        CatalogueCase{{"--path", "/x", "files", "stat"}, {"sudo", "stat", "/x"}},
        CatalogueCase{{"files", "--path", "/x", "stat"}, {"sudo", "stat", "/x"}},
        CatalogueCase{{"files", "stat", "--path", "a b*\\\"'"}, {"sudo", "stat", "a b*\\\"'"}},
        CatalogueCase{{"files", "rm", "-r", "-f", "--path", "/x"}, {"sudo", "rm", "-r", "-f", "/x"}},
        CatalogueCase{{"files", "rm", "--path", "/x", "-f", "-r"}, {"sudo", "rm", "-r", "-f", "/x"}},
        CatalogueCase{{"files", "rm", "-rfp", "/x"}, {"sudo", "rm", "-r", "-f", "/x"}},
        CatalogueCase{{"files", "rm", "--force=false", "-p", "/x"}, {"sudo", "rm", "/x"}},
        CatalogueCase{{"fstrim", "-v", "-M", "/mnt"}, {"sudo", "fstrim", "-v", "/mnt"}},
        CatalogueCase{{"-v", "fstrim", "-M", "/mnt"}, {"sudo", "fstrim", "-v", "/mnt"}},
        CatalogueCase{{"fstrim", "--mountpoint", "/mnt"}, {"sudo", "fstrim", "/mnt"}},
        CatalogueCase{{"getmac", "--nic", "eth0"}, {"sudo", "cat", "/sys/class/net/eth0/address"}},
        CatalogueCase{{"getmac", "--nic", "eth0", "foo"}, {"sudo", "cat", "/sys/class/net/eth0/address"}},
        CatalogueCase{{"impitool"}, {"sudo", "/usr/bin/ipmitool"}},
        CatalogueCase{{"impitool", "chassis", "power", "status"},
                      {"sudo", "/usr/bin/ipmitool", "chassis", "power", "status"}},
        CatalogueCase{{"impitool", "--", "-I", "lanplus", "--x"},
                      {"sudo", "/usr/bin/ipmitool", "-I", "lanplus", "--x"}},
        CatalogueCase{{"lsiutil"},
                      {"sudo", "/home/velmora/cluster/lib/lsi-sas/lsiutil", "-p1", "-a20,12,0,0"}},
        CatalogueCase{{"ovslacp", "-d", "bond0"}, {"sudo", "ovs-appctl", "lacp/show", "bond0"}},
        CatalogueCase{{"test", "--path", "/x"}, {"sudo", "test", "-e", "/x"}},
        CatalogueCase{{"test", "-p", "-x"}, {"sudo", "test", "-e", "-x"}},
        CatalogueCase{{"vsish"}, {"sudo", "vsish", "-e", "get", "/hardware/firmwareType"}},
        CatalogueCase{{"yum_kernel"},
                      {"sudo", "yum", "remove", "-y", "kernel", "--disableexcludes=all",
                       "--disablerepo=\\*"}}));

struct CheckCase {
  Argv args;
  std::string message;
};
void PrintTo(const CheckCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.args); }

class FailedCheck : public StubTool, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(FailedCheck, ExitsTwoAndStartsNothing) {
  RunResult r = Run(GetParam().args);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, FullyMatches(setUidLine + tovtest::Literal(GetParam().message)));
  EXPECT_TRUE(Calls().empty());
}

INSTANTIATE_TEST_SUITE_P(
    FlagValueChecks, FailedCheck,
    ::testing::Values(
        CheckCase{{"ketra_shutdown"}, "one of halt or reboot must be given\n"},
        CheckCase{{"ketra_shutdown", "-r", "-H"}, "can not provide both halt and reboot\n"},
        CheckCase{{"getmac", "--nic="}, "nic device not given\n"},
        CheckCase{{"getmac", "--nic", "../x"}, "nic device must be a single interface name\n"},
        CheckCase{{"getmac", "--nic", ".."}, "nic device must be a single interface name\n"},
        CheckCase{{"getmac", "--nic", "."}, "nic device must be a single interface name\n"},
        CheckCase{{"getmac", "--nic", "a/b"}, "nic device must be a single interface name\n"},
        CheckCase{{"ovslacp", "--device="}, "device must be given\n"},
        CheckCase{{"test", "--path="}, "path not provide\n"},
        // Values a program running as root would read as options.
        CheckCase{{"files", "rm", "--path", "-rf"}, "--path must not begin with \"-\"\n"},
        CheckCase{{"files", "stat", "-p", "--version"}, "--path must not begin with \"-\"\n"},
        CheckCase{{"fstrim", "-M", "--all"}, "--mountpoint must not begin with \"-\"\n"},
        CheckCase{{"disk_checks", "mdadm", "--device", "--stop"}, "--device must not begin with \"-\"\n"},
        CheckCase{{"disk_checks", "sg_inq", "--device=-v"}, "--device must not begin with \"-\"\n"},
        CheckCase{{"disk_checks", "smartctl", "--device", "-a"}, "--device must not begin with \"-\"\n"},
        CheckCase{{"ovslacp", "-d", "-x"}, "--device must not begin with \"-\"\n"}));

TEST_F(StubTool, ExitStatusIsTheChildsOr255) {
  const std::pair<std::string, int> cases[] = {
      {"0", 0}, {"1", 1}, {"3", 3}, {"255", 255}, {"TERM", 255}, {"KILL", 255}};
  for (const auto& [childStatus, toolStatus] : cases) {
    RunResult r = Run({"vsish"}, {"TOV_TEST_STATUS=" + childStatus});
    EXPECT_EQ(r.status, toolStatus) << childStatus;
    EXPECT_EQ(r.out, "") << childStatus;
    EXPECT_THAT(r.err, FullyMatches(setUidLine)) << childStatus;
  }
}

TEST_F(StubTool, PrestageRunsFourStepsInOrder) {
  RunResult r = Run({"prestage", "disable_hugepages"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(Calls(), ElementsAre(Argv{"sudo", "service", "libvirtd", "stop"},
                                   Argv{"sudo", "mkdir", "-p", "/var/run/pressured"},
                                   Argv{"sudo", "touch", "/var/run/pressured/disable"},
                                   Argv{"sudo", "sh", "-c", "echo 0 > /proc/sys/vm/nr_hugepages"}));
}

TEST_F(StubTool, PrestageStopsAtTheFirstFailure) {
  const std::tuple<std::string, int, std::size_t> cases[] = {
      {"1", 1, 1}, {"0 0 7", 7, 3}, {"0 TERM", 255, 2}, {"0 0 0 4", 4, 4}};
  for (const auto& [statuses, toolStatus, calls] : cases) {
    ForgetCalls();
    RunResult r = Run({"prestage", "disable_hugepages"}, {"TOV_TEST_STATUS=" + statuses});
    EXPECT_EQ(r.status, toolStatus) << statuses;
    EXPECT_EQ(Calls().size(), calls) << statuses;
  }
}

TEST_F(StubTool, NoSudoOnTheTrustedPathExits255AndRunsNothing) {
  RunResult r = Run({"vsish"}, {}, NOSUDO_TOOL);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, FullyMatches(setUidLine));
  EXPECT_TRUE(Calls().empty());
  r = Run({"prestage", "disable_hugepages"}, {}, NOSUDO_TOOL);
  EXPECT_EQ(r.status, 255);
}

TEST_F(StubTool, CallersPathPlaysNoPart) {
  std::string decoy = tovtest::MakeTempDir("tov-decoy");
  tovtest::WriteFile(decoy + "/sudo", "#!/bin/sh\necho decoy >&2\nexit 42\n");
  chmod((decoy + "/sudo").c_str(), 0755);
  RunResult r = Run({"vsish"}, {"PATH=" + decoy});
  tovtest::RemoveTree(decoy);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Calls().size(), 1u);
}

TEST_F(StubTool, ChildWritesStraightToTheToolsStreamsInItsOwnOrder) {
  RunResult r = RunRecorded(STUB_TOOL, {"vsish"}, {.env = {"TOV_TEST_ECHO=x"}, .mergeOutput = true});
  EXPECT_EQ(r.status, 0);
  EXPECT_THAT(r.out, FullyMatches(setUidLine + "x out\nx err\nx out again\n"));
}

TEST_F(StubTool, ChildReadsEndOfFileOnStandardInput) {
  RunResult r =
      RunRecorded(STUB_TOOL, {"vsish"}, {.env = {"TOV_TEST_STDIN=1"}, .input = "data the child must not see\n"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(RecordFile("stdin"), "");
}

TEST_F(StubTool, TrustedPathPassesOverWhatAGroupMayWrite) {
  // The loose copy's trusted search path: a group-writable directory with a
  // sudo, a directory with a group-writable sudo, then the stand-in.
  RunResult r = Run({"vsish"}, {}, LOOSE_TOOL);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, FullyMatches(setUidLine));
  EXPECT_THAT(Calls(), ElementsAre(Argv{"sudo", "vsish", "-e", "get", "/hardware/firmwareType"}));
}

}  // namespace
