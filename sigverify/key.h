// The verification key: an RSA public key read from PEM text.
#pragma once

#include <string>
#include <string_view>

namespace sigverify {

// Loads the first valid PEM block of `raw` holding an RSA SubjectPublicKeyInfo
// into the process-wide key. On failure returns false with *err set and
// leaves the loaded key unchanged.
bool SetRawPub(std::string_view raw, std::string* err);

// The build's check of the key it is about to embed, stricter than what
// SetRawPub takes: the text (trimmed of surrounding white space) must be
// exactly one PEM block labelled PUBLIC KEY, holding an rsaEncryption
// SubjectPublicKeyInfo with a modulus of 2048 to 16384 bits and an odd
// exponent of at least 3 and at most 33 bits. A weaker key makes forged
// signatures easy (with an exponent of 1, any message is its own
// signature); a larger one could never verify. On failure returns false
// with *err saying what is wrong.
bool CheckReleaseKey(std::string_view raw, std::string* err);

}  // namespace sigverify
