#include "base/errno_text.h"

#include <cstring>

namespace base {

std::string ErrnoText(int err) {
  // The GNU strerror_r: it returns the text, which need not be in buf.
  char buf[128];
  std::string text = strerror_r(err, buf, sizeof buf);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

}  // namespace base
