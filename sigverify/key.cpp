#include "sigverify/key.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "sigverify/key_text.h"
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

}  // namespace

bool ReadKeyText(std::string_view raw, KeyText* text, std::string* err) {
  std::string block;
  if (!FirstPemBlock(raw, &block, &text->headers)) {
    *err = "no public key found";
    return false;
  }
  return RsaPubKeyFromBlock(block, &text->key, &text->onlyTwoIntegers, err);
}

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

}  // namespace sigverify
