// Ownership of one open file descriptor.
#pragma once

namespace base {

// Owns one open descriptor (a file, a directory, a socket) and closes it
// when it goes. -1 stands for none. A failed close is not reported: on Linux
// the descriptor is gone even then, so there is nothing to retry.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(other.Release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor();

  int get() const { return fd_; }
  // Gives up ownership: the descriptor is the caller's to close.
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes the descriptor held, if any, and takes `fd` instead.
  void Reset(int fd = -1);

 private:
  int fd_ = -1;
};

}  // namespace base
