// The system's description of an error number, as the tool shows it.
#pragma once

#include <string>

namespace base {

// strerror's text with its first letter in lower case: "operation not
// permitted", "no such file or directory".
std::string ErrnoText(int err);

}  // namespace base
