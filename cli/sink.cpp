#include "cli/sink.h"

#include "jsonlog/errno_text.h"
#include "jsonlog/write_all.h"

namespace cli {

bool FdSink::Write(std::string_view data, std::string* err) {
  int errnum = 0;
  if (jsonlog::WriteAll(fd_, data, &errnum)) return true;
  *err = "write " + name_ + ": " + jsonlog::ErrnoText(errnum);
  return false;
}

}  // namespace cli
