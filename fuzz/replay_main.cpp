// Runs a fuzz target without libFuzzer: every file named on the command line,
// and every file in every directory named there (in name order), is fed to
// the target once. Ordinary builds replay the committed corpora this way as
// tests, so a fault that a corpus once caught stays caught. A target reports
// a broken property by trapping; the last path printed is the input.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz/fuzz_target.h"

namespace {

bool ReadFile(const std::string& path, std::string* data) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  data->clear();
  char buffer[65536];
  bool ok = true;
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    data->append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return ok;
}

bool CollectInputs(const char* arg, std::vector<std::string>* paths) {
  std::error_code ec;
  if (!std::filesystem::is_directory(arg, ec)) {
    if (ec || !std::filesystem::exists(arg, ec)) return false;
    paths->emplace_back(arg);
    return true;
  }
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(arg, ec)) {
    if (entry.is_regular_file(ec)) found.push_back(entry.path().string());
  }
  if (ec) return false;
  std::sort(found.begin(), found.end());
  paths->insert(paths->end(), found.begin(), found.end());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE_OR_DIRECTORY...\n", argv[0]);
    return 2;
  }
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    if (!CollectInputs(argv[i], &paths)) {
      std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[i]);
      return 2;
    }
  }
  if (paths.empty()) {
    std::fprintf(stderr, "%s: no inputs\n", argv[0]);
    return 2;
  }
  if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
  std::string data;
  for (const std::string& path : paths) {
    if (!ReadFile(path, &data)) {
      std::fprintf(stderr, "%s: cannot read %s: %s\n", argv[0], path.c_str(), std::strerror(errno));
      return 2;
    }
    std::fprintf(stderr, "replaying %s\n", path.c_str());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
  }
  std::fprintf(stderr, "%zu inputs replayed\n", paths.size());
  return 0;
}
