/*
 * Makes the inputs for the verifier's tests and captures what it logs. Keys, signatures and
 * digests come from libcrypto, while Tlv, Cat, UnsignedInteger and Spki nest hand-made DER that
 * Pem turns into text. VerifyLogged runs Verify inside CaptureStderr, and IsOneErrorLine can judge
 * the captured text. Failed system and libcrypto calls are mostly reported with ADD_FAILURE, which
 * fails the test but lets it run on, so a caller may receive an empty, null or partial result.
 */
#include "sigverify/testing/test_support.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/core_names.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

namespace sigverify::test {
namespace {

using BioPtr = std::unique_ptr<BIO, OsslDeleter<BIO_free>>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, OsslDeleter<EVP_PKEY_CTX_free>>;

Bytes BignumParam(EVP_PKEY* key, const char* name) {
  // Starting from null makes libcrypto allocate the number; the handle below then owns it.
  BIGNUM* raw = nullptr;
  if (EVP_PKEY_get_bn_param(key, name, &raw) != 1) {
    ADD_FAILURE() << "no parameter " << name;
    return {};
  }
  BignumPtr bn(raw);
  // BN_num_bytes counts only significant bytes, so the result has no leading zeros, and zero gives
  // an empty vector.
  Bytes out(static_cast<std::size_t>(BN_num_bytes(bn.get())));
  BN_bn2bin(bn.get(), out.data());
  return out;
}

}  // namespace

std::string DataPath(std::string_view relative) {
  return std::string(TOV_TEST_DATA_DIR) + "/" + std::string(relative);
}

std::string ReadFile(const std::string& path) {
  std::string contents;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    ADD_FAILURE() << "cannot open " << path << ": " << errno;
    return contents;
  }
  char buffer[8192];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    // A signal came before any data was read; the call is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ADD_FAILURE() << "cannot read " << path << ": " << errno;
    // Zero is the end of the file. After an error, what was read so far is returned.
    if (n <= 0) break;
    contents.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return contents;
}

void WriteFile(const std::string& path, std::string_view contents) {
  // An existing file is emptied first; the mode 0600 counts only when the file is created.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    ADD_FAILURE() << "cannot create " << path << ": " << errno;
    return;
  }
  while (!contents.empty()) {
    ssize_t n = write(fd, contents.data(), contents.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ADD_FAILURE() << "cannot write " << path << ": " << errno;
      break;
    }
    // write may take only part of the data; the loop goes on with the rest.
    contents.remove_prefix(static_cast<std::size_t>(n));
  }
  // Some file systems report a failed write only at close, so the result is checked here.
  if (close(fd) != 0) ADD_FAILURE() << "cannot close " << path << ": " << errno;
}

bool FromHex(std::string_view hex, Bytes* out) {
  if (hex.size() % 2 != 0) return false;
  out->clear();
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    unsigned value = 0;
    // The pair is copied into a string because sscanf needs a terminating zero, which a view does
    // not have.
    if (std::sscanf(std::string(hex.substr(i, 2)).c_str(), "%2x", &value) != 1) return false;
    out->push_back(static_cast<std::uint8_t>(value));
  }
  return true;
}

Bytes ToBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Digest must have room for the 32 bytes that EVP_Digest writes through its pointer.
Digest Sha256(std::string_view data) {
  Digest out{};
  unsigned int size = 0;
  if (EVP_Digest(data.data(), data.size(), out.data(), &size, EVP_sha256(), nullptr) != 1) {
    ADD_FAILURE() << "EVP_Digest failed";
  }
  return out;
}

// Redirects the descriptor itself, so output is caught whichever way it is written to standard
// error. Nothing reads the pipe while `fn` runs: more output than it can hold would block `fn`
// forever.
std::string CaptureStderr(const std::function<void()>& fn) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe2: " << errno;
    return {};
  }
  int saved = dup(STDERR_FILENO);
  if (saved < 0 || dup2(fds[1], STDERR_FILENO) < 0) {
    ADD_FAILURE() << "dup: " << errno;
    return {};
  }
  // Descriptor 2 is now the only write end this function holds.
  close(fds[1]);
  fn();  // one log line at most: far below the pipe's capacity
  // Besides restoring standard error, this closes that last write end. Without it the read loop
  // below would never see the end of the data and would hang.
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::string captured;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    captured.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  return captured;
}

bool IsOneErrorLine(const std::string& captured, std::string_view message,
                    std::string_view error) {
  // Only the start and the end of the line are fixed; the fields between them are not compared.
  std::string head = "{\"level\":\"error\",";
  if (!error.empty()) head += "\"error\":\"" + std::string(error) + "\",";
  std::string tail = ",\"message\":\"" + std::string(message) + "\"}\n";
  // The colon matters: the level field holds "error" as a value, followed by a comma, so it does
  // not count as an attached error.
  bool attached = captured.find("\"error\":") != std::string::npos;
  // The first line feed must be the last character, which rules out a second line. With an empty
  // `error`, a line that has one attached is refused.
  return captured.starts_with(head) && captured.ends_with(tail) &&
         captured.find('\n') == captured.size() - 1 && attached == !error.empty();
}

bool VerifyLogged(std::span<const std::uint8_t> checksum, std::span<const std::uint8_t> sig,
                  std::string* log) {
  bool ok = false;
  *log = CaptureStderr([&] { ok = Verify(checksum, sig); });
  return ok;
}

PkeyPtr GenerateRsa(int bits, std::uint64_t exponent) {
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  BignumPtr e(BN_new());
  EVP_PKEY* key = nullptr;
  if (!ctx || !e || BN_set_word(e.get(), exponent) != 1 || EVP_PKEY_keygen_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), bits) != 1 ||
      EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx.get(), e.get()) != 1 ||
      EVP_PKEY_keygen(ctx.get(), &key) != 1) {
    ADD_FAILURE() << "cannot generate an RSA key of " << bits << " bits, e = " << exponent;
  }
  // Null after a failure, which has been reported by then.
  return PkeyPtr(key);
}

PkeyPtr GenerateOther(const char* type, const char* curve) {
  // EVP_PKEY_Q_keygen is variadic and reads a further argument only for types that need one, such
  // as the curve name for EC.
  PkeyPtr key(curve ? EVP_PKEY_Q_keygen(nullptr, nullptr, type, curve)
                    : EVP_PKEY_Q_keygen(nullptr, nullptr, type));
  if (!key) ADD_FAILURE() << "cannot generate a key of type " << type;
  return key;
}

std::string PublicPem(EVP_PKEY* key) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_PUBKEY(bio.get(), key) != 1) {
    ADD_FAILURE() << "cannot write PEM";
    return {};
  }
  char* data = nullptr;
  long size = BIO_get_mem_data(bio.get(), &data);
  // The data belongs to the BIO and has no terminating zero, so it is copied by its length before
  // the BIO is freed.
  return std::string(data, static_cast<std::size_t>(size));
}

Bytes PublicDer(EVP_PKEY* key) {
  // With a null output, i2d_PUBKEY only returns the size.
  int size = i2d_PUBKEY(key, nullptr);
  if (size <= 0) {
    ADD_FAILURE() << "cannot write DER";
    return {};
  }
  Bytes out(static_cast<std::size_t>(size));
  // i2d_PUBKEY moves the pointer past what it wrote, so it gets a copy of its own.
  unsigned char* p = out.data();
  i2d_PUBKEY(key, &p);
  return out;
}

Bytes SignSha256(EVP_PKEY* key, std::string_view message) {
  MdCtxPtr ctx(EVP_MD_CTX_new());
  std::size_t size = 0;
  // The call with a null signature asks only for the largest possible size; the second call does
  // the signing.
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key) != 1 ||
      EVP_DigestSign(ctx.get(), nullptr, &size,
                     reinterpret_cast<const unsigned char*>(message.data()),
                     message.size()) != 1) {
    ADD_FAILURE() << "cannot start signing";
    return {};
  }
  Bytes sig(size);
  if (EVP_DigestSign(ctx.get(), sig.data(), &size,
                     reinterpret_cast<const unsigned char*>(message.data()),
                     message.size()) != 1) {
    ADD_FAILURE() << "cannot sign";
  }
  // The second call sets the true size, which for some algorithms is below that maximum.
  sig.resize(size);
  return sig;
}

Bytes RsaModulus(EVP_PKEY* key) { return BignumParam(key, OSSL_PKEY_PARAM_RSA_N); }
Bytes RsaExponent(EVP_PKEY* key) { return BignumParam(key, OSSL_PKEY_PARAM_RSA_E); }

Bytes Tlv(std::uint8_t tag, const Bytes& content) {
  Bytes out{tag};
  std::size_t size = content.size();
  // DER wants the shortest length form: a single byte below 128, otherwise a count byte and the
  // length. A content of 300 bytes gives 0x82 0x01 0x2c.
  if (size < 0x80) {
    out.push_back(static_cast<std::uint8_t>(size));
  } else {
    Bytes length;
    // The low byte is taken first and each next one goes in front, which leaves the length
    // big-endian.
    for (; size > 0; size >>= 8) length.insert(length.begin(), static_cast<std::uint8_t>(size));
    out.push_back(static_cast<std::uint8_t>(0x80 | length.size()));
    out.insert(out.end(), length.begin(), length.end());
  }
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes UnsignedInteger(const Bytes& magnitude) {
  Bytes content = magnitude;
  // A set top bit would make the INTEGER negative, so a zero byte goes in front: 0xab is encoded
  // as 02 02 00 ab. An empty magnitude becomes zero. Leading zeros that the caller passes are
  // kept.
  if (content.empty() || content[0] & 0x80) content.insert(content.begin(), 0x00);
  return Tlv(0x02, content);
}

Bytes Spki(const Bytes& algorithm, const Bytes& keyBits, std::uint8_t unusedBits) {
  // The first content byte of a BIT STRING is its number of unused bits; it is written as given,
  // whether or not it fits `keyBits`.
  return Tlv(0x30, Cat({algorithm, Tlv(0x03, Cat({{unusedBits}, keyBits}))}));
}

Bytes RsaAlgorithm() {
  const Bytes rsaEncryption = {0x06, 0x09, 0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x01, 0x01};
  return Tlv(0x30, Cat({rsaEncryption, {0x05, 0x00}}));
}

std::string Base64(const Bytes& der) {
  // Four characters for every three bytes begun, and one for the zero that EVP_EncodeBlock adds.
  // Four bytes need 9, of which the resize keeps 8.
  std::string out(4 * ((der.size() + 2) / 3) + 1, '\0');
  int size = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), der.data(),
                             static_cast<int>(der.size()));
  out.resize(static_cast<std::size_t>(size));
  return out;
}

std::string Pem(std::string_view label, const Bytes& der) {
  std::string body = Base64(der);
  std::string out = "-----BEGIN " + std::string(label) + "-----\n";
  // A last, shorter piece gets its own line: 100 characters make lines of 64 and 36.
  for (std::size_t i = 0; i < body.size(); i += 64) out += body.substr(i, 64) + "\n";
  return out + "-----END " + std::string(label) + "-----\n";
}

std::string Replace(std::string text, std::string_view from, std::string_view to) {
  // The search goes on after the inserted text, so turning "\n" into "\r\n" does not match its own
  // output. `from` must not be empty, or the loop would not end.
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

TempDir::TempDir() {
  const char* base = getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/sigverify_test.XXXXXX";
  // mkdtemp replaces the X's in place, so `pattern` holds the real name only after the call.
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp: " << errno;
  path_ = pattern;
}

TempDir::~TempDir() {
  // The overload with an error code does not throw on a failed removal, which matters in a
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// A file of the same name is overwritten. The path is returned even when the write failed and was
// reported.
std::string TempDir::Write(std::string_view name, std::string_view contents) const {
  std::string path = path_ + "/" + std::string(name);
  WriteFile(path, contents);
  return path;
}

}  // namespace sigverify::test
