#include "audit/run_id.h"

#include <sys/random.h>

#include <array>
#include <cerrno>

#include "base/hex.h"

namespace audit {

std::string RunIdText(std::span<const unsigned char, RUN_ID_BYTES> bytes) {
  std::string out;
  out.reserve(2 * RUN_ID_BYTES);
  for (unsigned char byte : bytes) base::AppendHexByte(&out, byte);
  return out;
}

// Without a fallback to /dev/urandom: before the pool is ready it gives
// bytes as guessable as none (and a caller could make the open fail by its
// descriptor limit), while a marker is plain to see at the collector, never
// holds up a command as root, and takes no descriptor from the record's
// socket. The id only guards the pairing; the records stand without it.
std::string NewRunId() {
  std::array<unsigned char, RUN_ID_BYTES> bytes{};
  ssize_t got = 0;
  do {
    got = getrandom(bytes.data(), bytes.size(), GRND_NONBLOCK);
  } while (got < 0 && errno == EINTR);
  if (got != static_cast<ssize_t>(bytes.size())) return std::string(RUN_ID_UNKNOWN);
  return RunIdText(bytes);
}

}  // namespace audit
