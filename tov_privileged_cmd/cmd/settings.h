// The build settings of one copy of the tool, as one value: the program's
// entry hands them to the command tree, which hands each part on to the code
// that needs it. Nothing below the entry reads a build setting on its own.
#pragma once

#include <string_view>

namespace commands {

struct Settings {
  // Directories, separated by ':', in which sudo and the interpreter are
  // looked up; the caller's PATH plays no part.
  std::string_view trustedPath;
  // The helper script's expected signature (hexadecimal) and the PEM key
  // that verifies it, trimmed of surrounding white space (see
  // tov_helper_sign.h for the placeholders of a build without them).
  std::string_view helperSignHex;
  std::string_view publicKey;
  // The helper script is opened only through a path that root alone can
  // change (on unless the build turns it off for a legacy staging layout).
  bool strictStaging = true;
};

}  // namespace commands
