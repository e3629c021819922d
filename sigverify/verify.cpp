#include "sigverify/verify.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <string_view>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include "jsonlog/errno_text.h"
#include "jsonlog/jsonlog.h"
#include "sigverify/crypto_init.h"
#include "sigverify/ossl_ptr.h"
#include "sigverify/rsa_key.h"

namespace sigverify {
namespace {

constexpr std::size_t READ_SIZE = 32768;

// One text for every way a signature can fail to match: the caller learns
// that it did not, and nothing about which check it failed.
constexpr std::string_view VERIFY_FAILED = "rsa: signature verification failed";
constexpr std::string_view OUT_OF_MEMORY = "rsa: out of memory";

// DER of DigestInfo { AlgorithmIdentifier { id-sha256, NULL }, OCTET STRING
// of 32 bytes }: everything of the encoded message before the digest itself.
constexpr std::uint8_t SHA256_DIGEST_INFO[] = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60,
                                               0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02,
                                               0x01, 0x05, 0x00, 0x04, 0x20};
constexpr std::size_t DIGEST_SIZE = std::tuple_size_v<Digest>;
constexpr std::size_t MIN_PADDING = 8;
constexpr int MIN_MODULUS_BITS = 34;
constexpr int MAX_MODULUS_BITS = 16384;
constexpr int MAX_EXPONENT_BITS = 33;

class FileCloser {
 public:
  explicit FileCloser(int fd) : fd_(fd) {}
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;
  // A failed close loses nothing: the file was only read. On Linux the
  // descriptor is gone even when close reports EINTR, so it is not retried.
  ~FileCloser() { close(fd_); }

 private:
  int fd_;
};

// SHA-256 through libcrypto's own SHA-256 functions rather than EVP: an EVP
// digest is fetched from a provider, and the first fetch builds libcrypto's
// provider machinery (algorithm tables, name maps of every algorithm), some
// three million instructions and most of a megabyte of memory for a digest
// whose code is the same either way. OpenSSL 3 marks these functions
// deprecated in favour of EVP; they are still part of its API.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
class Sha256 {
 public:
  bool Init() { return SHA256_Init(&ctx_) == 1; }
  bool Update(const std::uint8_t* data, std::size_t size) {
    return SHA256_Update(&ctx_, data, size) == 1;
  }
  bool Final(Digest* sum) { return SHA256_Final(sum->data(), &ctx_) == 1; }

 private:
  SHA256_CTX ctx_;
};
#pragma GCC diagnostic pop

enum class Outcome { Verified, Mismatch, NoMemory };

// The only encoded message that a PKCS#1 v1.5 SHA-256 signature of `checksum`
// may recover to: 00 01 FF..FF 00 DigestInfo checksum, exactly k bytes.
// Building it whole and comparing it whole leaves no parsing of the
// recovered bytes, where lenient padding or DigestInfo checks would let
// forged signatures through.
bool ExpectedMessage(std::span<const std::uint8_t> checksum, std::size_t k,
                     std::vector<std::uint8_t>* em) {
  constexpr std::size_t tail = 1 + sizeof SHA256_DIGEST_INFO + DIGEST_SIZE;
  if (checksum.size() != DIGEST_SIZE || k < 2 + MIN_PADDING + tail) return false;
  em->assign(k, 0xff);
  (*em)[0] = 0x00;
  (*em)[1] = 0x01;
  auto out = em->end() - static_cast<std::ptrdiff_t>(tail);
  *out++ = 0x00;
  out = std::copy(std::begin(SHA256_DIGEST_INFO), std::end(SHA256_DIGEST_INFO), out);
  std::copy(checksum.begin(), checksum.end(), out);
  return true;
}

Outcome CheckSignature(const RsaPublicKey& key, std::span<const std::uint8_t> checksum,
                       std::span<const std::uint8_t> signature) {
  // Our own limits on the key come before libcrypto sees it: a tiny modulus
  // is forgeable, a huge one or a huge exponent makes the public operation
  // arbitrarily slow.
  int modulusBits = BN_num_bits(key.modulus.get());
  auto exponent = static_cast<std::uint64_t>(key.exponent);
  if (modulusBits < MIN_MODULUS_BITS || modulusBits > MAX_MODULUS_BITS ||
      std::bit_width(exponent) > MAX_EXPONENT_BITS) {
    return Outcome::Mismatch;
  }
  auto k = static_cast<std::size_t>((modulusBits + 7) / 8);
  if (signature.size() != k) return Outcome::Mismatch;
  std::vector<std::uint8_t> expected;
  if (!ExpectedMessage(checksum, k, &expected)) return Outcome::Mismatch;

  std::uint8_t exponentBytes[8];
  for (std::size_t i = 0; i < sizeof exponentBytes; ++i) {
    exponentBytes[i] = static_cast<std::uint8_t>(exponent >> (8 * (7 - i)));
  }
  BnCtxPtr ctx(BN_CTX_new());
  BignumPtr s(BN_bin2bn(signature.data(), static_cast<int>(k), nullptr));
  BignumPtr e(BN_bin2bn(exponentBytes, sizeof exponentBytes, nullptr));
  BignumPtr m(BN_new());
  if (!ctx || !s || !e || !m) return Outcome::NoMemory;
  if (BN_cmp(s.get(), key.modulus.get()) >= 0) return Outcome::Mismatch;
  // The public operation m = s^e mod n. Nothing here is secret.
  if (BN_mod_exp(m.get(), s.get(), e.get(), key.modulus.get(), ctx.get()) != 1) {
    return Outcome::NoMemory;
  }
  std::vector<std::uint8_t> em(k);
  if (BN_bn2binpad(m.get(), em.data(), static_cast<int>(k)) != static_cast<int>(k)) {
    return Outcome::Mismatch;
  }
  return CRYPTO_memcmp(em.data(), expected.data(), k) == 0 ? Outcome::Verified
                                                            : Outcome::Mismatch;
}

}  // namespace

bool ChecksumFromPath(const std::string& path, Digest* sum, std::string* err) {
  // open() would silently take the path up to its first NUL byte: a
  // different file from the one named.
  if (path.find('\0') != std::string::npos) {
    *err = "open " + path + ": " + jsonlog::ErrnoText(EINVAL);
    return false;
  }
  int fd;
  do {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    *err = "open " + path + ": " + jsonlog::ErrnoText(errno);
    return false;
  }
  FileCloser closer(fd);
  return ChecksumFromDescriptor(fd, path, sum, err);
}

bool ChecksumFromDescriptor(int fd, const std::string& path, Digest* sum, std::string* err) {
  Sha256 digest;
  if (!InitCrypto() || !digest.Init()) {
    *err = "sha256 " + path + ": cannot start the digest";
    return false;
  }
  std::uint8_t buffer[READ_SIZE];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *err = "read " + path + ": " + jsonlog::ErrnoText(errno);
      return false;
    }
    if (n == 0) break;
    if (!digest.Update(buffer, static_cast<std::size_t>(n))) {
      *err = "sha256 " + path + ": digest failed";
      return false;
    }
  }
  if (!digest.Final(sum)) {
    *err = "sha256 " + path + ": digest failed";
    return false;
  }
  return true;
}

bool Verify(std::span<const std::uint8_t> checksum, std::span<const std::uint8_t> signature) {
  const RsaPublicKey* key = LoadedKey();
  if (key == nullptr) {
    jsonlog::Error("Key has not been loaded yet");
    return false;
  }
  switch (CheckSignature(*key, checksum, signature)) {
    case Outcome::Verified:
      return true;
    case Outcome::NoMemory:
      jsonlog::ErrorWith(OUT_OF_MEMORY, "Failed to verify");
      return false;
    case Outcome::Mismatch:
      break;
  }
  jsonlog::ErrorWith(VERIFY_FAILED, "Failed to verify");
  return false;
}

}  // namespace sigverify
