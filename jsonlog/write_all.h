// One message, one write request.
#pragma once

#include <string_view>

namespace jsonlog {

// Writes all of `data` to `fd`, continuing after a partial write and retrying
// on EINTR. On failure returns false with the error number in *err.
bool WriteAll(int fd, std::string_view data, int* err);

}  // namespace jsonlog
