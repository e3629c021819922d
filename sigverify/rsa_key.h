// The loaded verification key, shared by key.cpp (which sets it) and
// verify.cpp (which reads it).
#pragma once

#include <cstdint>
#include <vector>

namespace sigverify {

struct RsaPublicKey {
  std::vector<std::uint8_t> modulus;  // big-endian, no leading zero byte; greater than zero
  std::int64_t exponent = 0;          // greater than zero
};

// The key of the last successful SetRawPub, or null when none has loaded.
const RsaPublicKey* LoadedKey();

// The number of bits of the key's modulus.
int ModulusBits(const RsaPublicKey& key);

}  // namespace sigverify
