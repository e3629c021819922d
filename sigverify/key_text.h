// What the loader reads from a key text: shared by key.cpp, which loads the
// key, and release_key.cpp, which judges at the build the very key the tool
// will load.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sigverify/rsa_key.h"

namespace sigverify {

// The key, and what the build's check looks at besides the key itself.
struct KeyText {
  RsaPublicKey key;
  std::vector<std::string_view> headers;  // of the PEM block the key came from
  bool onlyTwoIntegers = true;            // nothing after the exponent in the RSAPublicKey
};

// SetRawPub's rules: reads the first valid PEM block of `raw` holding an RSA
// SubjectPublicKeyInfo into *text; on failure false with *err set.
bool ReadKeyText(std::string_view raw, KeyText* text, std::string* err);

}  // namespace sigverify
