// Compiled once for each copy of the tool, with that copy's build settings.
#include "tov_build_settings.h"
#include "tovexec/sudo_command.h"

namespace tovexec {
extern const std::string_view TRUSTED_PATH = tov_build::TRUSTED_PATH;
}  // namespace tovexec
