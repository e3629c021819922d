// Compiled once for each copy of the tool, with that copy's build settings.
#include "tov_privileged_cmd/cmd/tov_helper_sign.h"

#include "base/trim.h"
#include "tov_build_settings.h"

namespace commands {

extern const std::string_view TOV_HELPER_SIGN_HEX = base::Trim(tov_build::HELPER_SIGN_HEX_RAW);
extern const std::string_view PUBLIC_KEY = base::Trim(tov_build::PUBLIC_KEY_RAW);
extern const bool STRICT_STAGING = tov_build::STRICT_STAGING;

}  // namespace commands
