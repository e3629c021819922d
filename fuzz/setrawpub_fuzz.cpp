// Fuzzes the loading of the verification key from PEM text. A text that is
// refused must leave the loaded key as it was; a text that is taken must hold
// a PEM block whose body is the exact DER of an RSA SubjectPublicKeyInfo,
// which libcrypto itself reads as the same modulus and exponent.
//
// Input: the key text as it is, or, after a first byte 0x01, the DER of the
// block body, which the target wraps in a PUBLIC KEY block first so that the
// fuzzer can work on the ASN.1 directly.
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_target.h"
#include "sigverify/key.h"
#include "sigverify/ossl_ptr.h"
#include "sigverify/pem.h"
#include "sigverify/rsa_key.h"

namespace {

using fuzz::Require;
using PkeyPtr = std::unique_ptr<EVP_PKEY, sigverify::OsslDeleter<EVP_PKEY_free>>;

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

// libcrypto's reading of the block that SetRawPub took.
void CheckAgainstLibcrypto(std::string_view text) {
  std::string der;
  Require(sigverify::FirstPemBlock(text, &der));
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  PkeyPtr pkey(d2i_PUBKEY(nullptr, &p, static_cast<long>(der.size())));
  Require(pkey != nullptr);
  Require(p == reinterpret_cast<const unsigned char*>(der.data()) + der.size());
  Require(EVP_PKEY_is_a(pkey.get(), "RSA") == 1);
  BIGNUM* n = nullptr;
  BIGNUM* e = nullptr;
  Require(EVP_PKEY_get_bn_param(pkey.get(), OSSL_PKEY_PARAM_RSA_N, &n) == 1);
  Require(EVP_PKEY_get_bn_param(pkey.get(), OSSL_PKEY_PARAM_RSA_E, &e) == 1);
  const sigverify::BignumPtr modulus(n);
  const sigverify::BignumPtr exponent(e);
  const sigverify::RsaPublicKey* loaded = sigverify::LoadedKey();
  Require(loaded != nullptr);
  std::string modulusBytes(static_cast<std::size_t>(BN_num_bytes(modulus.get())), '\0');
  BN_bn2bin(modulus.get(), reinterpret_cast<unsigned char*>(modulusBytes.data()));
  Require(modulusBytes == std::string(loaded->modulus.begin(), loaded->modulus.end()));
  Require(BN_num_bits(exponent.get()) <= 63 &&
          BN_get_word(exponent.get()) == static_cast<BN_ULONG>(loaded->exponent));
  // DER, not BER: encoding the key again gives back the same bytes.
  unsigned char* again = nullptr;
  const int length = i2d_PUBKEY(pkey.get(), &again);
  Require(length > 0 && again != nullptr);
  const bool same = std::string_view(reinterpret_cast<const char*>(again),
                                     static_cast<std::size_t>(length)) == der;
  OPENSSL_free(again);
  Require(same);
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
