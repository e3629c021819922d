// Whole texts to descriptors and files: one message, one write request.
#pragma once

#include <string>
#include <string_view>

namespace base {

// Writes all of `data` to `fd`, continuing after a partial write and retrying
// on EINTR. On failure returns false with the error number in *err.
bool WriteAll(int fd, std::string_view data, int* err);

// Creates or truncates `path` (mode 0644) and writes all of `text` to it.
// On failure returns false with *err as "open|write|close PATH: reason".
bool WriteFile(const std::string& path, std::string_view text, std::string* err);

}  // namespace base
