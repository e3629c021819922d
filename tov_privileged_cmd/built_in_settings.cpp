// Compiled once for each copy of the tool, with that copy's build settings.
#include "tov_privileged_cmd/built_in_settings.h"

#include "tov_build_settings.h"
#include "tov_privileged_cmd/cmd/tov_helper_sign.h"

namespace commands {

Settings BuiltInSettings() {
  return {.trustedPath = tov_build::TRUSTED_PATH,
          .helperSignHex = BuiltInSignHex(tov_build::HELPER_SIGN_HEX_FILE_TEXT),
          .publicKey = BuiltInPublicKey(tov_build::PUBLIC_KEY_FILE_TEXT),
          .strictStaging = tov_build::STRICT_STAGING};
}

}  // namespace commands
