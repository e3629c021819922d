// The loaded verification key, shared by key.cpp (which sets it) and
// verify.cpp (which reads it).
#pragma once

#include <cstdint>

#include "sigverify/ossl_ptr.h"

namespace sigverify {

struct RsaPublicKey {
  BignumPtr modulus;     // greater than zero
  std::int64_t exponent;  // greater than zero
};

// The key of the last successful SetRawPub, or null when none has loaded.
const RsaPublicKey* LoadedKey();

}  // namespace sigverify
