#include "cli/sink.h"

#include "base/errno_text.h"
#include "base/fd_io.h"

namespace cli {

bool FdSink::Write(std::string_view data, std::string* err) {
  int errnum = 0;
  if (base::WriteAll(fd_, data, &errnum)) return true;
  *err = "write " + name_ + ": " + base::ErrnoText(errnum);
  return false;
}

}  // namespace cli
