/*
 * Turns the build's optional signature and key texts into trimmed views or placeholders, then
 * sorts the build by exact comparison with them.
 */
#include "tov_privileged_cmd/cmd/tov_helper_sign.h"

#include "base/trim.h"

namespace commands {

std::string_view BuiltInSignHex(std::optional<std::string_view> fileText) {
  return fileText ? base::Trim(*fileText) : PLACEHOLDER_SIGN_HEX;
}

std::string_view BuiltInPublicKey(std::optional<std::string_view> fileText) {
  return fileText ? base::Trim(*fileText) : PLACEHOLDER_PUBLIC_KEY;
}

HelperSignature ClassifyHelperSignature(std::string_view signHex, std::string_view publicKey) {
  const bool noSignature = signHex == PLACEHOLDER_SIGN_HEX;
  const bool noKey = publicKey == PLACEHOLDER_PUBLIC_KEY;
  if (noSignature && noKey) return HelperSignature::Placeholder;
  // At most one placeholder is left here; two empty texts match neither and so give Real.
  return noSignature || noKey ? HelperSignature::Incomplete : HelperSignature::Real;
}

}  // namespace commands
