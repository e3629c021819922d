#include "sigverify/release_key.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/trim.h"
#include "sigverify/key_text.h"
#include "sigverify/rsa_key.h"

namespace sigverify {
namespace {

constexpr int RELEASE_MIN_MODULUS_BITS = 2048;
constexpr int RELEASE_MAX_MODULUS_BITS = 16384;
constexpr int RELEASE_MAX_EXPONENT_BITS = 33;
// Trial division up to 2^20 catches even 2^2048 + 1, whose least factor is
// 319489, and costs a fraction of a second at the build.
constexpr unsigned RELEASE_FACTOR_BOUND = 1U << 20;

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// RFC 1421 marks an encrypted block with "Proc-Type: 4,ENCRYPTED" and names
// its cipher in "DEK-Info". The loader reads such a body as plain DER; a key
// file that says it is encrypted was not meant to be embedded as it is.
bool ClaimsEncryption(const std::vector<std::string_view>& headers) {
  for (std::string_view line : headers) {
    std::size_t colon = line.find(':');
    std::string_view name = base::Trim(line.substr(0, colon));
    std::string_view value = base::Trim(line.substr(colon + 1));
    std::size_t comma = value.find(',');
    if (EqualsIgnoringCase(name, "DEK-Info")) return true;
    if (EqualsIgnoringCase(name, "Proc-Type") && comma != std::string_view::npos &&
        EqualsIgnoringCase(base::Trim(value.substr(comma + 1)), "ENCRYPTED")) {
      return true;
    }
  }
  return false;
}

// The odd primes below RELEASE_FACTOR_BOUND, by the sieve of Eratosthenes.
std::vector<unsigned> OddPrimesBelowBound() {
  std::vector<bool> composite(RELEASE_FACTOR_BOUND);
  std::vector<unsigned> primes;
  for (unsigned p = 3; p < RELEASE_FACTOR_BOUND; p += 2) {
    if (composite[p]) continue;
    primes.push_back(p);
    for (std::size_t m = std::size_t{p} * p; m < RELEASE_FACTOR_BOUND; m += 2 * p) composite[m] = true;
  }
  return primes;
}

// The least odd prime factor of the modulus below RELEASE_FACTOR_BOUND, or
// 0 when it has none. The product of two primes of a thousand bits or more
// has none; a modulus with a small factor is a broken key, often easy to
// factor whole.
unsigned SmallOddFactor(const std::vector<std::uint8_t>& modulus) {
  for (unsigned p : OddPrimesBelowBound()) {
    std::uint32_t rest = 0;  // below 2^20, so shifting in a byte cannot overflow
    for (std::uint8_t byte : modulus) rest = (rest << 8 | byte) % p;
    if (rest == 0) return p;
  }
  return 0;
}

// The reason the loaded `text` is too weak to embed, or empty.
std::string Weakness(const KeyText& text) {
  if (ClaimsEncryption(text.headers)) {
    return "the PEM block's header lines say it is encrypted";
  }
  if (!text.onlyTwoIntegers) {
    return "the RSA public key holds more than its modulus and exponent";
  }
  const RsaPublicKey& key = text.key;
  int bits = ModulusBits(key);
  if (bits < RELEASE_MIN_MODULUS_BITS || bits > RELEASE_MAX_MODULUS_BITS) {
    return "the RSA modulus has " + std::to_string(bits) + " bits; a key needs " +
           std::to_string(RELEASE_MIN_MODULUS_BITS) + " to " +
           std::to_string(RELEASE_MAX_MODULUS_BITS);
  }
  if (key.modulus.back() % 2 == 0) return "the RSA modulus is even";
  if (unsigned factor = SmallOddFactor(key.modulus); factor != 0) {
    return "the RSA modulus has the small factor " + std::to_string(factor);
  }
  auto exponent = static_cast<std::uint64_t>(key.exponent);
  if (exponent < 3 || exponent % 2 == 0 ||
      std::bit_width(exponent) > RELEASE_MAX_EXPONENT_BITS) {
    return "the RSA public exponent is " + std::to_string(exponent) +
           "; a key needs an odd exponent of at least 3 and at most " +
           std::to_string(RELEASE_MAX_EXPONENT_BITS) + " bits";
  }
  return {};
}

}  // namespace

bool CheckReleaseKey(std::string_view raw, std::string* err) {
  KeyText text;
  // The tool trims the embedded text before it loads it.
  if (!ReadKeyText(base::Trim(raw), &text, err)) return false;
  *err = Weakness(text);
  return err->empty();
}

}  // namespace sigverify
