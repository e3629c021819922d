// Compiled once for each copy of the tool, with that copy's build settings.
#include "tov_privileged_cmd/cmd/tov_helper_sign.h"

#include "tov_build_settings.h"

namespace commands {

namespace {

constexpr std::string_view kSpace = " \t\n\v\f\r";

constexpr std::string_view TrimSpace(std::string_view text) {
  std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

}  // namespace

extern const std::string_view TOV_HELPER_SIGN_HEX = TrimSpace(tov_build::HELPER_SIGN_HEX_RAW);
extern const std::string_view PUBLIC_KEY = TrimSpace(tov_build::PUBLIC_KEY_RAW);
extern const bool STRICT_STAGING = tov_build::STRICT_STAGING;

}  // namespace commands
