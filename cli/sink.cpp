/*
 * Sends whole messages to a descriptor and words a failure as "write <name>: <system error>"; Emit
 * discards both the result and that text.
 */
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

void Emit(Sink* sink, std::string_view data) {
  std::string failure;  // kept by the execution's sink
  if (sink != nullptr) sink->Write(data, &failure);
}

}  // namespace cli
