/*
 * Assignment and destruction both go through Reset, so a held descriptor is closed in one place.
 */
#include "base/descriptor.h"

#include <unistd.h>

namespace base {

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  if (this != &other) Reset(other.Release());
  return *this;
}

Descriptor::~Descriptor() { Reset(); }

void Descriptor::Reset(int fd) {
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
}

}  // namespace base
