// For unit tests that run a piece of code in a forked copy of the test
// process: code that changes the process itself (its ids, descriptors,
// signal state, umask) or ends it, run where the test process stays as it
// was and sees what the code wrote and how it ended.
#pragma once

#include <functional>
#include <string>

namespace base_test {

struct Forked {
  int status = -1;  // as waitpid gives it
  std::string out;  // what the body wrote on descriptor 1
  std::string err;  // what the body wrote on descriptor 2
};

// Runs `body` in a forked child whose descriptors 1 and 2 are pipes marked
// close-on-exec (a program the body starts does not hold them open), both
// read while it runs; the child ends with status 0 when `body` returns.
Forked RunForked(const std::function<void()>& body);

}  // namespace base_test
