// Helpers shared by the verifier's tests: keys and signatures made with
// libcrypto, DER and PEM built by hand, captured log output, temporary files.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <openssl/evp.h>

#include "sigverify/testing/ossl_ptr.h"
#include "sigverify/verify.h"

namespace sigverify::test {

using Bytes = std::vector<std::uint8_t>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, OsslDeleter<EVP_PKEY_free>>;

// The path of a file under the project's test data directory.
std::string DataPath(std::string_view relative);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, std::string_view contents);
bool FromHex(std::string_view hex, Bytes* out);
Bytes ToBytes(std::string_view text);
Digest Sha256(std::string_view data);

// Runs `fn` with standard error on a pipe and returns what it wrote there.
std::string CaptureStderr(const std::function<void()>& fn);
// True when `captured` is exactly one error log line with `message` and,
// when `error` is not empty, that attached error.
bool IsOneErrorLine(const std::string& captured, std::string_view message,
                    std::string_view error = {});
// The fixed failure text that Verify attaches to "Failed to verify".
inline constexpr std::string_view VERIFY_FAILED = "rsa: signature verification failed";

// Verify, with its log output captured into *log.
bool VerifyLogged(std::span<const std::uint8_t> checksum, std::span<const std::uint8_t> sig,
                  std::string* log);

// A new RSA key of `bits` bits and public exponent `exponent`.
PkeyPtr GenerateRsa(int bits, std::uint64_t exponent = 65537);
// A new key of another algorithm: ("EC", "P-256"), ("ED25519", nullptr).
PkeyPtr GenerateOther(const char* type, const char* curve);
std::string PublicPem(EVP_PKEY* key);
Bytes PublicDer(EVP_PKEY* key);
// RSASSA-PKCS1-v1_5 SHA-256 signature of `message`.
Bytes SignSha256(EVP_PKEY* key, std::string_view message);
// The modulus and the public exponent, big-endian without leading zeros.
Bytes RsaModulus(EVP_PKEY* key);
Bytes RsaExponent(EVP_PKEY* key);

// DER by hand, for encodings that no library would write.
Bytes Tlv(std::uint8_t tag, const Bytes& content);
Bytes Cat(std::initializer_list<Bytes> parts);
// A DER INTEGER holding the unsigned big-endian `magnitude`.
Bytes UnsignedInteger(const Bytes& magnitude);
// SubjectPublicKeyInfo from its algorithm identifier and BIT STRING contents.
Bytes Spki(const Bytes& algorithm, const Bytes& keyBits, std::uint8_t unusedBits = 0);
// The rsaEncryption algorithm identifier with NULL parameters.
Bytes RsaAlgorithm();
std::string Base64(const Bytes& der);
// A PEM block with 64-character lines, each ending in a line feed.
std::string Pem(std::string_view label, const Bytes& der);

// `text` with every `from` replaced by `to`.
std::string Replace(std::string text, std::string_view from, std::string_view to);

// A directory under the system's temporary directory, removed with its
// contents when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // Writes `contents` to a file in the directory and returns its path.
  std::string Write(std::string_view name, std::string_view contents) const;

 private:
  std::string path_;
};

}  // namespace sigverify::test
