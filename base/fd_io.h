// Whole texts to and from descriptors and files: one message, one write
// request.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace base {

// Writes all of `data` to `fd`, continuing after a partial write and retrying
// on EINTR. On failure returns false with the error number in *err.
bool WriteAll(int fd, std::string_view data, int* err);

// Creates or truncates `path` (mode 0644) and writes all of `text` to it.
// On failure returns false with *err as "open|write|close PATH: reason".
bool WriteFile(const std::string& path, std::string_view text, std::string* err);

// Appends the contents of `path` to *text, at most `maxBytes` of them (a
// longer file is cut there), retrying reads on EINTR. The file is opened
// O_NOCTTY, so a terminal named by it is never taken as the controlling one.
// On failure returns false with the error number in *err; *text may then
// hold part of the file.
bool ReadFile(const char* path, std::size_t maxBytes, std::string* text, int* err);

}  // namespace base
