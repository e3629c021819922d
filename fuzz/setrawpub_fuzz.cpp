// Fuzzes the loading of the verification key from PEM text. A text that is
// refused must leave the loaded key as it was; a text that is taken must hold
// a PEM block whose body is the exact DER of an RSA SubjectPublicKeyInfo
// whose RSAPublicKey SEQUENCE starts with two INTEGERs that libcrypto itself
// reads as the same modulus and exponent. What follows them in the SEQUENCE
// is the loader's to allow; libcrypto's own key reader refuses it.
//
// Input: the key text as it is, or, after a first byte 0x01, the DER of the
// block body, which the target wraps in a PUBLIC KEY block first so that the
// fuzzer can work on the ASN.1 directly.
#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_target.h"
#include "sigverify/key.h"
#include "sigverify/testing/ossl_ptr.h"
#include "sigverify/pem.h"
#include "sigverify/rsa_key.h"

namespace {

using fuzz::Require;
using IntegerPtr = std::unique_ptr<ASN1_INTEGER, sigverify::OsslDeleter<ASN1_INTEGER_free>>;
using PubkeyPtr = std::unique_ptr<X509_PUBKEY, sigverify::OsslDeleter<X509_PUBKEY_free>>;

constexpr std::uint8_t DER_MODE = 0x01;

std::string WrapInPem(std::string_view der) {
  std::string base64(4 * ((der.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()),
                                     reinterpret_cast<const unsigned char*>(der.data()),
                                     static_cast<int>(der.size()));
  base64.resize(static_cast<std::size_t>(length));
  std::string pem = "-----BEGIN PUBLIC KEY-----\n";
  for (std::size_t i = 0; i < base64.size(); i += 64) pem += base64.substr(i, 64) + "\n";
  return pem + "-----END PUBLIC KEY-----\n";
}

struct KeyCopy {
  bool present = false;
  std::string modulus;  // big-endian bytes
  std::int64_t exponent = 0;
};

KeyCopy CopyLoaded() {
  KeyCopy copy;
  const sigverify::RsaPublicKey* key = sigverify::LoadedKey();
  if (key == nullptr) return copy;
  copy.present = true;
  copy.modulus.assign(key->modulus.begin(), key->modulus.end());
  copy.exponent = key->exponent;
  return copy;
}

bool SameKey(const KeyCopy& a, const KeyCopy& b) {
  return a.present == b.present && a.modulus == b.modulus && a.exponent == b.exponent;
}

// DER, not BER: libcrypto's encoding of `object` is exactly `original`.
template <typename T>
bool EncodesAs(const T* object, int (*encode)(const T*, unsigned char**),
               std::string_view original) {
  unsigned char* again = nullptr;
  const int length = encode(object, &again);
  const bool same = length > 0 && again != nullptr &&
                    std::string_view(reinterpret_cast<const char*>(again),
                                     static_cast<std::size_t>(length)) == original;
  OPENSSL_free(again);
  return same;
}

// libcrypto's reading of the next INTEGER at `*p`, which must be DER, as
// big-endian bytes; false when it is negative.
bool ReadUnsignedInteger(const unsigned char** p, long size, std::string* magnitude) {
  const unsigned char* start = *p;
  const IntegerPtr integer(d2i_ASN1_INTEGER(nullptr, p, size));
  Require(integer != nullptr);
  Require(EncodesAs(integer.get(), i2d_ASN1_INTEGER,
                    std::string_view(reinterpret_cast<const char*>(start),
                                     static_cast<std::size_t>(*p - start))));
  if (ASN1_STRING_type(integer.get()) != V_ASN1_INTEGER) return false;
  const sigverify::BignumPtr value(ASN1_INTEGER_to_BN(integer.get(), nullptr));
  Require(value != nullptr);
  magnitude->assign(static_cast<std::size_t>(BN_num_bytes(value.get())), '\0');
  BN_bn2bin(value.get(), reinterpret_cast<unsigned char*>(magnitude->data()));
  return true;
}

// libcrypto's reading of the block that SetRawPub took: a DER
// SubjectPublicKeyInfo for rsaEncryption with NULL parameters, whose BIT
// STRING holds exactly one SEQUENCE that starts with the loaded modulus and
// exponent.
void CheckAgainstLibcrypto(std::string_view text) {
  std::string der;
  Require(sigverify::FirstPemBlock(text, &der));
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  const PubkeyPtr spki(d2i_X509_PUBKEY(nullptr, &p, static_cast<long>(der.size())));
  Require(spki != nullptr);
  Require(p == reinterpret_cast<const unsigned char*>(der.data()) + der.size());
  Require(EncodesAs(spki.get(), i2d_X509_PUBKEY, der));

  ASN1_OBJECT* algorithm = nullptr;
  const unsigned char* key = nullptr;
  int keySize = 0;
  X509_ALGOR* identifier = nullptr;
  Require(X509_PUBKEY_get0_param(&algorithm, &key, &keySize, &identifier, spki.get()) == 1);
  Require(OBJ_obj2nid(algorithm) == NID_rsaEncryption);
  int parameterType = V_ASN1_UNDEF;
  X509_ALGOR_get0(nullptr, &parameterType, nullptr, identifier);
  Require(parameterType == V_ASN1_NULL);

  long fieldsSize = 0;
  int tag = 0;
  int tagClass = 0;
  const unsigned char* fields = key;
  const int header = ASN1_get_object(&fields, &fieldsSize, &tag, &tagClass, keySize);
  Require(header == V_ASN1_CONSTRUCTED && tag == V_ASN1_SEQUENCE &&
          tagClass == V_ASN1_UNIVERSAL);
  Require(ASN1_object_size(1, static_cast<int>(fieldsSize), V_ASN1_SEQUENCE) == keySize);
  const unsigned char* end = fields + fieldsSize;
  std::string modulus;
  std::string exponent;
  Require(ReadUnsignedInteger(&fields, end - fields, &modulus));
  Require(ReadUnsignedInteger(&fields, end - fields, &exponent));

  const sigverify::RsaPublicKey* loaded = sigverify::LoadedKey();
  Require(loaded != nullptr);
  Require(modulus == std::string(loaded->modulus.begin(), loaded->modulus.end()));
  Require(exponent.size() <= 8);
  std::uint64_t exponentValue = 0;
  for (const char byte : exponent) exponentValue = exponentValue << 8 | static_cast<std::uint8_t>(byte);
  Require(exponentValue == static_cast<std::uint64_t>(loaded->exponent));
  ERR_clear_error();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string text;
  if (!input.empty() && data[0] == DER_MODE) {
    text = WrapInPem(input.substr(1));
  } else {
    text.assign(input);
  }
  const KeyCopy before = CopyLoaded();
  std::string err;
  if (!sigverify::SetRawPub(text, &err)) {
    Require(!err.empty());
    Require(SameKey(before, CopyLoaded()));
    return 0;
  }
  const KeyCopy after = CopyLoaded();
  // The modulus is its big-endian bytes, shortest form: a first byte of 0
  // would be a second encoding of the same number.
  Require(after.present && after.exponent > 0 && !after.modulus.empty() &&
          after.modulus.front() != '\0');
  CheckAgainstLibcrypto(text);
  return 0;
}
