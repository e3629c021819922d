// The verification key: an RSA public key read from PEM text.
#pragma once

#include <string>
#include <string_view>

namespace sigverify {

// Loads the first valid PEM block of `raw` holding an RSA SubjectPublicKeyInfo
// into the process-wide key. On failure returns false with *err set and
// leaves the loaded key unchanged.
bool SetRawPub(std::string_view raw, std::string* err);

}  // namespace sigverify
