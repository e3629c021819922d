// The helper script's expected signature (hexadecimal) and the key that
// verifies it, embedded at build time and trimmed of surrounding white space.
// A build without them carries the placeholders "TEMPLATE" and "KEY".
#pragma once

#include <string_view>

namespace commands {

extern const std::string_view TOV_HELPER_SIGN_HEX;
extern const std::string_view PUBLIC_KEY;

// The helper script is opened only through a path that root alone can
// change (on unless the build turns it off for a legacy staging layout).
extern const bool STRICT_STAGING;

}  // namespace commands
