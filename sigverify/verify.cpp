#include "sigverify/verify.h"

#include <errno.h>
#include <fcntl.h>
#include <gmp.h>
#include <nettle/memops.h>
#include <nettle/sha2.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <string_view>
#include <vector>

#include "base/descriptor.h"
#include "base/errno_text.h"
#include "jsonlog/jsonlog.h"
#include "sigverify/rsa_key.h"

namespace sigverify {
namespace {

constexpr std::size_t READ_SIZE = 32768;

// One text for every way a signature can fail to match: the caller learns
// that it did not, and nothing about which check it failed.
constexpr std::string_view VERIFY_FAILED = "rsa: signature verification failed";

// DER of DigestInfo { AlgorithmIdentifier { id-sha256, NULL }, OCTET STRING
// of 32 bytes }: everything of the encoded message before the digest itself.
constexpr std::uint8_t SHA256_DIGEST_INFO[] = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60,
                                               0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02,
                                               0x01, 0x05, 0x00, 0x04, 0x20};
constexpr std::size_t DIGEST_SIZE = std::tuple_size_v<Digest>;
static_assert(DIGEST_SIZE == SHA256_DIGEST_SIZE);
constexpr std::size_t MIN_PADDING = 8;
constexpr int MIN_MODULUS_BITS = 34;
constexpr int MAX_MODULUS_BITS = 16384;
constexpr int MAX_EXPONENT_BITS = 33;

// A GMP integer, cleared when it goes. GMP ends the process when it cannot
// get memory: a refusal, since nothing runs then.
class Integer {
 public:
  Integer() { mpz_init(value_); }
  Integer(const Integer&) = delete;
  Integer& operator=(const Integer&) = delete;
  ~Integer() { mpz_clear(value_); }
  mpz_ptr get() { return value_; }

  // From big-endian bytes.
  void Import(std::span<const std::uint8_t> bytes) {
    mpz_import(value_, bytes.size(), 1, 1, 1, 0, bytes.data());
  }

 private:
  mpz_t value_;
};

enum class Outcome { Verified, Mismatch };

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
  // Our own limits on the key: a tiny modulus is forgeable, a huge one or a
  // huge exponent makes the public operation arbitrarily slow.
  int modulusBits = ModulusBits(key);
  auto exponent = static_cast<std::uint64_t>(key.exponent);
  if (modulusBits < MIN_MODULUS_BITS || modulusBits > MAX_MODULUS_BITS ||
      std::bit_width(exponent) > MAX_EXPONENT_BITS) {
    return Outcome::Mismatch;
  }
  auto k = static_cast<std::size_t>((modulusBits + 7) / 8);
  if (signature.size() != k) return Outcome::Mismatch;
  std::vector<std::uint8_t> expected;
  if (!ExpectedMessage(checksum, k, &expected)) return Outcome::Mismatch;

  Integer n, s, m;
  n.Import(key.modulus);
  s.Import(signature);
  if (mpz_cmp(s.get(), n.get()) >= 0) return Outcome::Mismatch;
  // The public operation m = s^e mod n. Nothing here is secret.
  mpz_powm_ui(m.get(), s.get(), static_cast<unsigned long>(exponent), n.get());
  // m < n < 2^(8k), so it fits k bytes; written right-aligned.
  std::vector<std::uint8_t> em(k, 0);
  std::size_t size = (mpz_sizeinbase(m.get(), 2) + 7) / 8;
  if (mpz_sgn(m.get()) != 0) mpz_export(em.data() + (k - size), nullptr, 1, 1, 1, 0, m.get());
  return nettle_memeql_sec(em.data(), expected.data(), k) ? Outcome::Verified : Outcome::Mismatch;
}

}  // namespace

bool ChecksumFromPath(const std::string& path, Digest* sum, std::string* err) {
  // open() would silently take the path up to its first NUL byte: a
  // different file from the one named.
  if (path.find('\0') != std::string::npos) {
    *err = "open " + path + ": " + base::ErrnoText(EINVAL);
    return false;
  }
  int fd;
  do {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    *err = "open " + path + ": " + base::ErrnoText(errno);
    return false;
  }
  // A failed close loses nothing: the file was only read.
  base::Descriptor file(fd);
  return ChecksumFromDescriptor(file.get(), path, sum, err);
}

bool ChecksumFromDescriptor(int fd, const std::string& path, Digest* sum, std::string* err) {
  sha256_ctx digest;
  sha256_init(&digest);
  std::uint8_t buffer[READ_SIZE];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *err = "read " + path + ": " + base::ErrnoText(errno);
      return false;
    }
    if (n == 0) break;
    sha256_update(&digest, static_cast<std::size_t>(n), buffer);
  }
  sha256_digest(&digest, sum->size(), sum->data());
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
    case Outcome::Mismatch:
      break;
  }
  jsonlog::ErrorWith(VERIFY_FAILED, "Failed to verify");
  return false;
}

}  // namespace sigverify
