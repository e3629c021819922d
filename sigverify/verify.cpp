#include "sigverify/verify.h"

#include <errno.h>
#include <fcntl.h>
#include <gmp.h>
#include <nettle/memops.h>
#include <nettle/sha2.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "base/descriptor.h"
#include "base/errno_text.h"
#include "jsonlog/jsonlog.h"
#include "sigverify/rsa_key.h"
#include "sigverify/scratch.h"

namespace sigverify {
namespace {

constexpr std::size_t READ_SIZE = 32768;

// One text for every way a signature can fail to match: the caller learns
// that it did not, and nothing about which check it failed.
constexpr std::string_view VERIFY_FAILED = "rsa: signature verification failed";
// What the log line carries instead when the RSA step gets no memory.
constexpr std::string_view OUT_OF_MEMORY = "rsa: cannot allocate memory";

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

constexpr std::size_t MAX_MODULUS_BYTES = MAX_MODULUS_BITS / 8;
constexpr std::size_t LIMB_BYTES = sizeof(mp_limb_t);
static_assert(GMP_NUMB_BITS == 8 * LIMB_BYTES, "limbs without nail bits");
static_assert(GMP_NUMB_BITS >= MAX_EXPONENT_BITS, "the exponent fits one limb");

// Scratch memory of the RSA step, freed when it goes. GMP's own allocator
// ends the process when memory runs out; this memory comes from the
// caller's allocator instead, and GMP gets only functions that work in
// memory they are handed, so a shortage is a value like any failed check.
class Scratch {
 public:
  Scratch(ScratchAllocator allocate, std::size_t limbs)
      : limbs_(static_cast<mp_limb_t*>(allocate(limbs * LIMB_BYTES))) {}
  bool ok() const { return limbs_ != nullptr; }
  mp_limb_t* get() const { return limbs_.get(); }

 private:
  struct Free {
    void operator()(mp_limb_t* limbs) const { std::free(limbs); }
  };
  std::unique_ptr<mp_limb_t[], Free> limbs_;
};

// A big-endian byte string as `count` limbs, least significant first.
void ToLimbs(std::span<const std::uint8_t> bytes, mp_limb_t* limbs, std::size_t count) {
  std::fill_n(limbs, count, 0);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::size_t bit = 8 * i;
    limbs[bit / GMP_NUMB_BITS] |= mp_limb_t{bytes[bytes.size() - 1 - i]} << (bit % GMP_NUMB_BITS);
  }
}

enum class Outcome { Verified, Mismatch, OutOfMemory };

// The only encoded message that a PKCS#1 v1.5 SHA-256 signature of `checksum`
// may recover to: 00 01 FF..FF 00 DigestInfo checksum, filling `em`.
// Building it whole and comparing it whole leaves no parsing of the
// recovered bytes, where lenient padding or DigestInfo checks would let
// forged signatures through.
bool ExpectedMessage(std::span<const std::uint8_t> checksum, std::span<std::uint8_t> em) {
  constexpr std::size_t tail = 1 + sizeof SHA256_DIGEST_INFO + DIGEST_SIZE;
  if (checksum.size() != DIGEST_SIZE || em.size() < 2 + MIN_PADDING + tail) return false;
  std::fill(em.begin(), em.end(), 0xff);
  em[0] = 0x00;
  em[1] = 0x01;
  auto out = em.end() - static_cast<std::ptrdiff_t>(tail);
  *out++ = 0x00;
  out = std::copy(std::begin(SHA256_DIGEST_INFO), std::end(SHA256_DIGEST_INFO), out);
  std::copy(checksum.begin(), checksum.end(), out);
  return true;
}

Outcome CheckSignature(const RsaPublicKey& key, std::span<const std::uint8_t> checksum,
                       std::span<const std::uint8_t> signature, ScratchAllocator allocate) {
  // Our own limits on the key: a tiny modulus is forgeable, a huge one or a
  // huge exponent makes the public operation arbitrarily slow. GMP's
  // exponentiation in given memory needs an odd modulus; an even one is no
  // RSA key.
  int modulusBits = ModulusBits(key);
  auto exponent = static_cast<std::uint64_t>(key.exponent);
  if (modulusBits < MIN_MODULUS_BITS || modulusBits > MAX_MODULUS_BITS ||
      std::bit_width(exponent) > MAX_EXPONENT_BITS || key.modulus.back() % 2 == 0) {
    return Outcome::Mismatch;
  }
  auto k = static_cast<std::size_t>((modulusBits + 7) / 8);
  if (signature.size() != k) return Outcome::Mismatch;
  std::array<std::uint8_t, MAX_MODULUS_BYTES> expected;
  if (!ExpectedMessage(checksum, std::span(expected).first(k))) return Outcome::Mismatch;

  std::size_t limbs = (k + LIMB_BYTES - 1) / LIMB_BYTES;
  auto n = static_cast<mp_size_t>(limbs);
  auto exponentBits = static_cast<mp_bitcnt_t>(std::bit_width(exponent));
  auto itch = static_cast<std::size_t>(mpn_sec_powm_itch(n, exponentBits, n));
  Scratch scratch(allocate, 4 * limbs + itch);
  if (!scratch.ok()) return Outcome::OutOfMemory;
  mp_limb_t* modulus = scratch.get();
  mp_limb_t* s = modulus + limbs;
  mp_limb_t* m = s + limbs;
  mp_limb_t* want = m + limbs;
  mp_limb_t* work = want + limbs;
  ToLimbs(key.modulus, modulus, limbs);
  ToLimbs(signature, s, limbs);
  ToLimbs(std::span(expected).first(k), want, limbs);
  // 0 < s < n. Zero recovers to zero, never an encoded message, and GMP's
  // operation wants a base above zero.
  if (mpn_zero_p(s, n) || mpn_cmp(s, modulus, n) >= 0) return Outcome::Mismatch;
  // The public operation m = s^e mod n, by GMP's exponentiation in memory
  // it is handed. That it also takes the same time for every input is of
  // no use here: nothing is secret.
  const mp_limb_t e = exponent;
  mpn_sec_powm(m, s, n, &e, exponentBits, modulus, n, work);
  return nettle_memeql_sec(m, want, limbs * LIMB_BYTES) ? Outcome::Verified : Outcome::Mismatch;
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

bool VerifyWithScratch(std::span<const std::uint8_t> checksum,
                       std::span<const std::uint8_t> signature, ScratchAllocator allocate) {
  const RsaPublicKey* key = LoadedKey();
  if (key == nullptr) {
    jsonlog::Error("Key has not been loaded yet");
    return false;
  }
  std::string_view failure = VERIFY_FAILED;
  switch (CheckSignature(*key, checksum, signature, allocate)) {
    case Outcome::Verified:
      return true;
    case Outcome::Mismatch:
      break;
    case Outcome::OutOfMemory:
      failure = OUT_OF_MEMORY;
      break;
  }
  jsonlog::ErrorWith(failure, "Failed to verify");
  return false;
}

bool Verify(std::span<const std::uint8_t> checksum, std::span<const std::uint8_t> signature) {
  return VerifyWithScratch(checksum, signature, std::malloc);
}

}  // namespace sigverify
