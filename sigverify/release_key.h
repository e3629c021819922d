// Linked only by the build's key checker (check_release_key.cpp): the tool
// loads the key it embeds and never judges one.
#pragma once

#include <string>
#include <string_view>

namespace sigverify {

// The build's check of the key it is about to embed. It loads the text as
// the tool will (trimmed of surrounding white space, then by SetRawPub's
// rules) and refuses the key when it is weak: a modulus under 2048 or over
// 16384 bits, even, or with a factor below 2^20; an exponent that is even,
// under 3 or over 33 bits; an RSAPublicKey with more than its two INTEGERs;
// a PEM block whose header lines say it is encrypted. A weak key makes
// forged signatures easy (with an exponent of 1, any message is its own
// signature); a larger one could never verify. On failure returns false
// with *err saying, in one line, what is wrong.
bool CheckReleaseKey(std::string_view raw, std::string* err);

}  // namespace sigverify
