// Run by the build before it embeds a verification key: refuses a key that
// would make forged helper scripts easy to sign, or that no signature could
// ever match.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "sigverify/release_key.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PUBLIC_KEY_FILE\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "TOV_PUBLIC_KEY_FILE %s: cannot be read\n", argv[1]);
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::string err;
  if (!sigverify::CheckReleaseKey(text.str(), &err)) {
    std::fprintf(stderr, "TOV_PUBLIC_KEY_FILE %s is not a key this tool may embed: %s\n", argv[1],
                 err.c_str());
    return 1;
  }
  return 0;
}
