// What the process can see of why the privilege step could not take root,
// which "operation not permitted" alone does not say: for the root's
// --verbose.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace loginuid {

// What was read of the process and of the file it runs.
struct PrivilegeFacts {
  // From /proc/self/status.
  bool noNewPrivs = false;          // NoNewPrivs: 1
  long tracerPid = 0;               // TracerPid: a tracer keeps set-user-id from taking effect
  std::uint64_t boundingSet = ~std::uint64_t{0};  // CapBnd
  // The executable, through /proc/self/exe: the file that was run, whatever
  // its path now names.
  std::string executable;  // its path, as /proc/self/exe reads; "" when unreadable
  int executableError = 0;  // errno when it could not be examined
  uid_t owner = 0;
  mode_t mode = 0;
  bool nosuidMount = false;  // its file system is mounted nosuid
};

// Takes NoNewPrivs, TracerPid and CapBnd from the text of /proc/PID/status.
void ReadStatusFacts(std::string_view status, PrivilegeFacts* facts);

// Reads the facts of this process.
PrivilegeFacts ReadPrivilegeFacts();

// One line naming each cause `facts` show, joined by "; ", or saying that
// none of them holds. Paths are escaped (base::EscapeHostile).
std::string DescribeNoRootCause(const PrivilegeFacts& facts);

}  // namespace loginuid
