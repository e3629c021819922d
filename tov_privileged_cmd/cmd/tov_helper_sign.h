// The helper script's expected signature (hexadecimal) and the key that
// verifies it, as the build embedded them, and what they make of the build.
#pragma once

#include <optional>
#include <string_view>

namespace commands {

// The texts a build carries when it was given no signature or no key file.
inline constexpr std::string_view PLACEHOLDER_SIGN_HEX = "TEMPLATE";
inline constexpr std::string_view PLACEHOLDER_PUBLIC_KEY = "KEY";

// A built-in text trimmed of surrounding white space, or the placeholder
// when the build had no file for it.
std::string_view BuiltInSignHex(std::optional<std::string_view> fileText);
std::string_view BuiltInPublicKey(std::optional<std::string_view> fileText);

enum class HelperSignature {
  Placeholder,  // both texts are placeholders: the script runs unverified
  Incomplete,   // one of them is: verification runs and refuses every script
  Real,         // neither is: the script runs only when its signature verifies
};

// The one place that tells the kinds of build apart, from the trimmed texts.
HelperSignature ClassifyHelperSignature(std::string_view signHex, std::string_view publicKey);

}  // namespace commands
