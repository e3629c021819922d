#include "sigverify/key.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include <openssl/err.h>
#include <openssl/objects.h>

#include "sigverify/crypto_init.h"
#include "sigverify/ossl_ptr.h"
#include "sigverify/pem.h"
#include "sigverify/rsa_key.h"

namespace sigverify {
namespace {

// Absent until the first key loads; replaced by each later one, never cleared.
std::unique_ptr<RsaPublicKey> rsaKey;

// True when encoding `value` again gives exactly `der`: the input was DER,
// not one of the looser BER forms that the decoder also takes, and had no
// bytes after the value.
template <typename T, typename Encode>
bool ReencodesTo(const T* value, Encode encode, const unsigned char* der, std::size_t size) {
  int length = encode(value, nullptr);
  if (length <= 0 || static_cast<std::size_t>(length) != size) return false;
  std::vector<unsigned char> again(size);
  unsigned char* out = again.data();
  if (encode(value, &out) != length) return false;
  return std::equal(again.begin(), again.end(), der);
}

// The two INTEGERs at the start of the SEQUENCE that the key's BIT STRING
// holds: the modulus, then the public exponent.
bool ReadRsaPublicKey(const unsigned char* der, std::size_t size, RsaPublicKey* key,
                      std::string* err) {
  const unsigned char* p = der;
  Asn1SequencePtr seq(d2i_ASN1_SEQUENCE_ANY(nullptr, &p, static_cast<long>(size)));
  if (!seq || !ReencodesTo(seq.get(), i2d_ASN1_SEQUENCE_ANY, der, size)) {
    *err = "x509: malformed RSA public key";
    return false;
  }
  if (sk_ASN1_TYPE_num(seq.get()) < 2 ||
      ASN1_TYPE_get(sk_ASN1_TYPE_value(seq.get(), 0)) != V_ASN1_INTEGER ||
      ASN1_TYPE_get(sk_ASN1_TYPE_value(seq.get(), 1)) != V_ASN1_INTEGER) {
    *err = "x509: RSA public key is not a sequence of two integers";
    return false;
  }
  const ASN1_INTEGER* modulus = sk_ASN1_TYPE_value(seq.get(), 0)->value.integer;
  const ASN1_INTEGER* exponent = sk_ASN1_TYPE_value(seq.get(), 1)->value.integer;
  BignumPtr n(ASN1_INTEGER_to_BN(modulus, nullptr));
  if (!n) {
    *err = "x509: cannot read RSA modulus";
    return false;
  }
  if (BN_is_negative(n.get()) || BN_is_zero(n.get())) {
    *err = "x509: RSA modulus is not a positive number";
    return false;
  }
  std::int64_t e = 0;
  if (ASN1_INTEGER_get_int64(&e, exponent) != 1) {
    *err = "x509: RSA public exponent does not fit in 64 bits";
    return false;
  }
  if (e <= 0) {
    *err = "x509: RSA public exponent is not a positive number";
    return false;
  }
  key->modulus = std::move(n);
  key->exponent = e;
  return true;
}

// Why a key of another algorithm is refused. Only this path lets libcrypto
// decode a whole key: its decoders know the algorithms it implements, and
// reaching them starts its provider machinery (algorithm tables, name maps),
// several million instructions and most of a megabyte that the RSA path
// does without.
std::string NotRsaReason(const unsigned char* der, std::size_t size) {
  const unsigned char* p = der;
  X509PubkeyPtr pub(d2i_X509_PUBKEY(nullptr, &p, static_cast<long>(size)));
  bool known = pub && X509_PUBKEY_get0(pub.get()) != nullptr;
  return known ? "x509: not an RSA public key" : "x509: unknown public key algorithm";
}

// Parses one decoded PEM block as a DER SubjectPublicKeyInfo holding an RSA
// key: algorithm rsaEncryption with NULL parameters, and a BIT STRING with
// the PKCS#1 RSAPublicKey.
//
// libcrypto parses the structure, but the rules that make a key acceptable
// are checked here, on the raw numbers: its own RSA decoder takes or refuses
// odd encodings (negative or zero numbers, trailing bytes, oversized
// exponents) in ways that differ between versions, and the key that
// decides whether a script runs as root must not depend on that. The outer
// SEQUENCE is read as a generic one, so no key decoder runs, and each part
// is checked to be exact DER on its own.
bool RsaPubKeyFromBlock(const std::string& block, RsaPublicKey* key, std::string* err) {
  const auto* der = reinterpret_cast<const unsigned char*>(block.data());
  const unsigned char* p = der;
  Asn1SequencePtr spki(d2i_ASN1_SEQUENCE_ANY(nullptr, &p, static_cast<long>(block.size())));
  if (!spki || !ReencodesTo(spki.get(), i2d_ASN1_SEQUENCE_ANY, der, block.size()) ||
      sk_ASN1_TYPE_num(spki.get()) != 2 ||
      ASN1_TYPE_get(sk_ASN1_TYPE_value(spki.get(), 0)) != V_ASN1_SEQUENCE ||
      ASN1_TYPE_get(sk_ASN1_TYPE_value(spki.get(), 1)) != V_ASN1_BIT_STRING) {
    *err = "x509: malformed SubjectPublicKeyInfo";
    return false;
  }
  // A generic SEQUENCE keeps its elements' SEQUENCEs as raw DER.
  const ASN1_STRING* algorithmDer = sk_ASN1_TYPE_value(spki.get(), 0)->value.sequence;
  const unsigned char* a = ASN1_STRING_get0_data(algorithmDer);
  auto algorithmSize = static_cast<std::size_t>(ASN1_STRING_length(algorithmDer));
  const unsigned char* q = a;
  X509AlgorPtr algor(d2i_X509_ALGOR(nullptr, &q, static_cast<long>(algorithmSize)));
  if (!algor || !ReencodesTo(algor.get(), i2d_X509_ALGOR, a, algorithmSize)) {
    *err = "x509: malformed SubjectPublicKeyInfo";
    return false;
  }
  const ASN1_OBJECT* algorithm = nullptr;
  int paramType = V_ASN1_UNDEF;
  X509_ALGOR_get0(&algorithm, &paramType, nullptr, algor.get());
  if (OBJ_obj2nid(algorithm) != NID_rsaEncryption) {
    *err = NotRsaReason(der, block.size());
    return false;
  }
  if (paramType != V_ASN1_NULL) {
    *err = "x509: RSA key parameters are not NULL";
    return false;
  }
  // The BIT STRING is the last element of the DER, which was checked to be
  // exact, so the octet before its contents counts its unused bits.
  const ASN1_BIT_STRING* bits = sk_ASN1_TYPE_value(spki.get(), 1)->value.bit_string;
  auto length = static_cast<std::size_t>(ASN1_STRING_length(bits));
  if (length >= block.size() || der[block.size() - length - 1] != 0) {
    *err = "x509: RSA public key is not a whole number of bytes";
    return false;
  }
  return ReadRsaPublicKey(ASN1_STRING_get0_data(bits), length, key, err);
}

constexpr int RELEASE_MIN_MODULUS_BITS = 2048;
constexpr int RELEASE_MAX_MODULUS_BITS = 16384;
constexpr int RELEASE_MAX_EXPONENT_BITS = 33;

std::string_view Trimmed(std::string_view text) {
  constexpr std::string_view space = " \t\n\v\f\r";
  std::size_t first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

}  // namespace

const RsaPublicKey* LoadedKey() { return rsaKey.get(); }

bool SetRawPub(std::string_view raw, std::string* err) {
  std::string block;
  if (!FirstPemBlock(raw, &block)) {
    *err = "no public key found";
    return false;
  }
  if (!InitCrypto()) {
    *err = "x509: cannot start libcrypto";
    return false;
  }
  auto key = std::make_unique<RsaPublicKey>();
  bool loaded = RsaPubKeyFromBlock(block, key.get(), err);
  // Failed parses leave reasons on libcrypto's error queue that nobody reads.
  ERR_clear_error();
  if (!loaded) return false;
  rsaKey = std::move(key);
  return true;
}


bool CheckReleaseKey(std::string_view raw, std::string* err) {
  constexpr std::string_view begin = "-----BEGIN PUBLIC KEY-----";
  constexpr std::string_view end = "-----END PUBLIC KEY-----";
  std::string_view text = Trimmed(raw);
  if (!text.starts_with(begin) || !text.ends_with(end) ||
      text.find("-----BEGIN ", 1) != std::string_view::npos) {
    *err = "not exactly one PEM block labelled PUBLIC KEY";
    return false;
  }
  std::string block;
  if (!FirstPemBlock(text, &block)) {
    *err = "the PEM block is malformed";
    return false;
  }
  if (!InitCrypto()) {
    *err = "x509: cannot start libcrypto";
    return false;
  }
  RsaPublicKey key;
  bool parsed = RsaPubKeyFromBlock(block, &key, err);
  ERR_clear_error();
  if (!parsed) return false;
  int bits = BN_num_bits(key.modulus.get());
  if (bits < RELEASE_MIN_MODULUS_BITS || bits > RELEASE_MAX_MODULUS_BITS) {
    *err = "the RSA modulus has " + std::to_string(bits) + " bits; a key needs " +
           std::to_string(RELEASE_MIN_MODULUS_BITS) + " to " +
           std::to_string(RELEASE_MAX_MODULUS_BITS);
    return false;
  }
  auto exponent = static_cast<std::uint64_t>(key.exponent);
  if (exponent < 3 || exponent % 2 == 0 ||
      std::bit_width(exponent) > RELEASE_MAX_EXPONENT_BITS) {
    *err = "the RSA public exponent is " + std::to_string(exponent) +
           "; a key needs an odd exponent of at least 3 and at most " +
           std::to_string(RELEASE_MAX_EXPONENT_BITS) + " bits";
    return false;
  }
  return true;
}

}  // namespace sigverify
