#include "tov_privileged_cmd/cmd/tov_helper_sign.h"

namespace commands {

namespace {

constexpr std::string_view kSpace = " \t\n\v\f\r";

constexpr std::string_view TrimSpace(std::string_view text) {
  std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

}  // namespace

std::string_view BuiltInSignHex(std::optional<std::string_view> fileText) {
  return fileText ? TrimSpace(*fileText) : PLACEHOLDER_SIGN_HEX;
}

std::string_view BuiltInPublicKey(std::optional<std::string_view> fileText) {
  return fileText ? TrimSpace(*fileText) : PLACEHOLDER_PUBLIC_KEY;
}

HelperSignature ClassifyHelperSignature(std::string_view signHex, std::string_view publicKey) {
  const bool noSignature = signHex == PLACEHOLDER_SIGN_HEX;
  const bool noKey = publicKey == PLACEHOLDER_PUBLIC_KEY;
  if (noSignature && noKey) return HelperSignature::Placeholder;
  return noSignature || noKey ? HelperSignature::Incomplete : HelperSignature::Real;
}

}  // namespace commands
