// Where the command-line layer writes: a descriptor in a program, a buffer in
// tests. Each Write is one whole message.
#pragma once

#include <string>
#include <string_view>

namespace cli {

class Sink {
 public:
  virtual ~Sink() = default;
  // Writes all of `data`; on failure returns false with *err set, e.g.
  // "write /dev/stdout: broken pipe".
  virtual bool Write(std::string_view data, std::string* err) = 0;
};

// Writes to a descriptor in one write request, continued after partial writes.
class FdSink : public Sink {
 public:
  FdSink(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  bool Write(std::string_view data, std::string* err) override;

 private:
  int fd_;
  std::string name_;  // "/dev/stdout", used in error texts
};

// Writes `data` for a writer that goes on whether or not it was written.
// Inside an execution the sinks keep the first failure for its result (see
// Execute); `sink` may be null: nothing is written.
void Emit(Sink* sink, std::string_view data);

class StringSink : public Sink {
 public:
  bool Write(std::string_view data, std::string*) override {
    text.append(data);
    return true;
  }
  std::string text;
};

}  // namespace cli
