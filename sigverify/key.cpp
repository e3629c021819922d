#include "sigverify/key.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/trim.h"
#include "sigverify/pem.h"
#include "sigverify/rsa_key.h"

namespace sigverify {
namespace {

using Der = std::span<const std::uint8_t>;

// Absent until the first key loads; replaced by each later one, never cleared.
std::unique_ptr<RsaPublicKey> rsaKey;

constexpr std::uint8_t TAG_INTEGER = 0x02;
constexpr std::uint8_t TAG_BIT_STRING = 0x03;
constexpr std::uint8_t TAG_NULL = 0x05;
constexpr std::uint8_t TAG_OID = 0x06;
constexpr std::uint8_t TAG_SEQUENCE = 0x30;

// The contents of the object identifiers the reader knows.
constexpr std::uint8_t OID_RSA_ENCRYPTION[] = {0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x01, 0x01};
constexpr std::uint8_t OID_RSASSA_PSS[] = {0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x01, 0x0a};
constexpr std::uint8_t OID_DSA[] = {0x2a, 0x86, 0x48, 0xce, 0x38, 0x04, 0x01};
constexpr std::uint8_t OID_EC_PUBLIC_KEY[] = {0x2a, 0x86, 0x48, 0xce, 0x3d, 0x02, 0x01};
constexpr std::uint8_t OID_ED25519[] = {0x2b, 0x65, 0x70};
constexpr std::uint8_t OID_P224[] = {0x2b, 0x81, 0x04, 0x00, 0x21};
constexpr std::uint8_t OID_P256[] = {0x2a, 0x86, 0x48, 0xce, 0x3d, 0x03, 0x01, 0x07};
constexpr std::uint8_t OID_P384[] = {0x2b, 0x81, 0x04, 0x00, 0x22};
constexpr std::uint8_t OID_P521[] = {0x2b, 0x81, 0x04, 0x00, 0x23};

constexpr std::string_view MALFORMED = "x509: malformed SubjectPublicKeyInfo";
constexpr std::string_view NOT_RSA = "x509: not an RSA public key";

bool Is(Der value, std::span<const std::uint8_t> expected) {
  return std::ranges::equal(value, expected);
}

// Reads DER one element at a time: low tag numbers only, lengths definite
// and in their shortest form. Anything else is not DER (BER allows more),
// and the key that decides whether a script runs as root is read from one
// encoding only.
class DerReader {
 public:
  explicit DerReader(Der der) : rest_(der) {}

  bool AtEnd() const { return rest_.empty(); }

  // The next element, which must carry `tag`; its contents in *contents.
  bool Next(std::uint8_t tag, Der* contents) {
    std::uint8_t actual = 0;
    return NextAny(&actual, contents) && actual == tag;
  }

  bool NextAny(std::uint8_t* tag, Der* contents) {
    if (rest_.size() < 2 || (rest_[0] & 0x1f) == 0x1f) return false;
    *tag = rest_[0];
    std::size_t length = rest_[1];
    std::size_t header = 2;
    if (length >= 0x80) {
      std::size_t octets = length & 0x7f;
      // 0x80 is BER's indefinite form; four octets are far more than a key needs.
      if (octets == 0 || octets > 4 || rest_.size() < 2 + octets || rest_[2] == 0) return false;
      length = 0;
      for (std::size_t i = 0; i < octets; ++i) length = length << 8 | rest_[2 + i];
      if (length < 0x80) return false;  // the short form was required
      header += octets;
    }
    if (rest_.size() - header < length) return false;
    *contents = rest_.subspan(header, length);
    rest_ = rest_.subspan(header + length);
    return true;
  }

 private:
  Der rest_;
};

// The contents of a DER INTEGER are in their shortest two's complement form.
bool IsMinimalInteger(Der value) {
  if (value.empty()) return false;
  if (value.size() == 1) return true;
  return !(value[0] == 0x00 && value[1] < 0x80) && !(value[0] == 0xff && value[1] >= 0x80);
}

// The two INTEGERs at the start of the SEQUENCE that the key's BIT STRING
// holds: the modulus, then the public exponent. Elements after them are
// allowed, as long as they are DER too; *onlyTwo says whether there were none.
bool ReadRsaPublicKey(Der der, RsaPublicKey* key, bool* onlyTwo, std::string* err) {
  DerReader outer(der);
  Der fields;
  if (!outer.Next(TAG_SEQUENCE, &fields) || !outer.AtEnd()) {
    *err = "x509: malformed RSA public key";
    return false;
  }
  DerReader reader(fields);
  Der modulus, exponent;
  if (!reader.Next(TAG_INTEGER, &modulus) || !reader.Next(TAG_INTEGER, &exponent)) {
    *err = "x509: RSA public key is not a sequence of two integers";
    return false;
  }
  *onlyTwo = reader.AtEnd();
  for (std::uint8_t tag = 0; !reader.AtEnd();) {
    Der ignored;
    if (!reader.NextAny(&tag, &ignored)) {
      *err = "x509: malformed RSA public key";
      return false;
    }
  }
  if (!IsMinimalInteger(modulus) || !IsMinimalInteger(exponent)) {
    *err = "x509: malformed RSA public key";
    return false;
  }
  if (modulus[0] >= 0x80 || (modulus.size() == 1 && modulus[0] == 0)) {
    *err = "x509: RSA modulus is not a positive number";
    return false;
  }
  if (exponent[0] >= 0x80 || (exponent.size() == 1 && exponent[0] == 0)) {
    *err = "x509: RSA public exponent is not a positive number";
    return false;
  }
  if (exponent[0] == 0x00) exponent = exponent.subspan(1);
  // Positive and at most eight bytes with the top bit clear: fits 63 bits.
  if (exponent.size() > 8 || (exponent.size() == 8 && exponent[0] >= 0x80)) {
    *err = "x509: RSA public exponent does not fit in 64 bits";
    return false;
  }
  if (modulus[0] == 0x00) modulus = modulus.subspan(1);
  key->modulus.assign(modulus.begin(), modulus.end());
  key->exponent = 0;
  for (std::uint8_t byte : exponent) key->exponent = key->exponent << 8 | byte;
  return true;
}

// Keys of the algorithms the reader knows besides RSA, told apart from an
// unknown algorithm only for the error's sake: DSA, RSASSA-PSS, ECDSA on the
// four NIST curves, Ed25519.
bool IsOtherKnownAlgorithm(Der oid, bool hasParams, std::uint8_t paramsTag, Der params) {
  if (Is(oid, OID_DSA)) return !hasParams || paramsTag == TAG_SEQUENCE;
  if (Is(oid, OID_RSASSA_PSS)) return !hasParams || paramsTag == TAG_SEQUENCE;
  if (Is(oid, OID_ED25519)) return !hasParams;
  if (Is(oid, OID_EC_PUBLIC_KEY)) {
    return hasParams && paramsTag == TAG_OID &&
           (Is(params, OID_P224) || Is(params, OID_P256) || Is(params, OID_P384) ||
            Is(params, OID_P521));
  }
  return false;
}

// Parses one decoded PEM block as a DER SubjectPublicKeyInfo holding an RSA
// key: algorithm rsaEncryption with NULL parameters, and a BIT STRING with
// the PKCS#1 RSAPublicKey. Every rule is checked here, on the raw bytes.
bool RsaPubKeyFromBlock(const std::string& block, RsaPublicKey* key, bool* onlyTwoIntegers,
                        std::string* err) {
  Der der(reinterpret_cast<const std::uint8_t*>(block.data()), block.size());
  DerReader outer(der);
  Der spki, algorithm, bits;
  if (!outer.Next(TAG_SEQUENCE, &spki) || !outer.AtEnd()) {
    *err = MALFORMED;
    return false;
  }
  DerReader fields(spki);
  if (!fields.Next(TAG_SEQUENCE, &algorithm) || !fields.Next(TAG_BIT_STRING, &bits) ||
      !fields.AtEnd()) {
    *err = MALFORMED;
    return false;
  }
  DerReader algorithmFields(algorithm);
  Der oid, params;
  std::uint8_t paramsTag = 0;
  if (!algorithmFields.Next(TAG_OID, &oid)) {
    *err = MALFORMED;
    return false;
  }
  bool hasParams = !algorithmFields.AtEnd();
  if (hasParams && (!algorithmFields.NextAny(&paramsTag, &params) || !algorithmFields.AtEnd())) {
    *err = MALFORMED;
    return false;
  }
  // DER's BIT STRING: a count of unused bits (0 to 7, and 0 when empty).
  if (bits.empty() || bits[0] > 7 || (bits.size() == 1 && bits[0] != 0)) {
    *err = MALFORMED;
    return false;
  }
  if (!Is(oid, OID_RSA_ENCRYPTION)) {
    *err = IsOtherKnownAlgorithm(oid, hasParams, paramsTag, params)
               ? NOT_RSA
               : "x509: unknown public key algorithm";
    return false;
  }
  if (!hasParams || paramsTag != TAG_NULL || !params.empty()) {
    *err = "x509: RSA key parameters are not NULL";
    return false;
  }
  if (bits[0] != 0) {
    *err = "x509: RSA public key is not a whole number of bytes";
    return false;
  }
  return ReadRsaPublicKey(bits.subspan(1), key, onlyTwoIntegers, err);
}

// What the loader reads from a key text, and what the build's check looks at
// besides the key itself.
struct KeyText {
  RsaPublicKey key;
  std::vector<std::string_view> headers;  // of the PEM block the key came from
  bool onlyTwoIntegers = true;            // nothing after the exponent in the RSAPublicKey
};

// SetRawPub's rules, which the build's check shares so that it judges the
// very key the tool will load.
bool ReadKeyText(std::string_view raw, KeyText* text, std::string* err) {
  std::string block;
  if (!FirstPemBlock(raw, &block, &text->headers)) {
    *err = "no public key found";
    return false;
  }
  return RsaPubKeyFromBlock(block, &text->key, &text->onlyTwoIntegers, err);
}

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

const RsaPublicKey* LoadedKey() { return rsaKey.get(); }

int ModulusBits(const RsaPublicKey& key) {
  if (key.modulus.empty()) return 0;
  return static_cast<int>(8 * (key.modulus.size() - 1)) + std::bit_width(key.modulus[0]);
}

bool SetRawPub(std::string_view raw, std::string* err) {
  KeyText text;
  if (!ReadKeyText(raw, &text, err)) return false;
  rsaKey = std::make_unique<RsaPublicKey>(std::move(text.key));
  return true;
}

bool CheckReleaseKey(std::string_view raw, std::string* err) {
  KeyText text;
  // The tool trims the embedded text before it loads it.
  if (!ReadKeyText(base::Trim(raw), &text, err)) return false;
  *err = Weakness(text);
  return err->empty();
}

}  // namespace sigverify
