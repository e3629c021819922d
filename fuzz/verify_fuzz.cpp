// Fuzzes signature verification under the fixed test key. Verify must agree
// with libcrypto's own RSASSA-PKCS1-v1_5 SHA-256 check of the same checksum
// and signature: a signature that one takes and the other refuses is either
// a forgery let through or a valid signature turned away.
//
// Input: a length byte, that many bytes of checksum, then the signature.
#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_target.h"
#include "sigverify/key.h"
#include "sigverify/testing/ossl_ptr.h"
#include "sigverify/verify.h"

namespace {

using fuzz::Require;
using PkeyPtr = std::unique_ptr<EVP_PKEY, sigverify::OsslDeleter<EVP_PKEY_free>>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, sigverify::OsslDeleter<EVP_PKEY_CTX_free>>;
using BioPtr = std::unique_ptr<BIO, sigverify::OsslDeleter<BIO_free>>;

PkeyPtr referenceKey;

std::string ReadFile(const char* path) {
  std::string text;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  Require(fd >= 0);
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    Require(n >= 0);
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return text;
}

bool ReferenceVerify(std::span<const std::uint8_t> checksum,
                     std::span<const std::uint8_t> signature) {
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new(referenceKey.get(), nullptr));
  Require(ctx != nullptr);
  Require(EVP_PKEY_verify_init(ctx.get()) == 1);
  Require(EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) == 1);
  Require(EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_sha256()) == 1);
  const bool ok = EVP_PKEY_verify(ctx.get(), signature.data(), signature.size(), checksum.data(),
                                  checksum.size()) == 1;
  ERR_clear_error();
  return ok;
}

}  // namespace

// Every refused signature logs a line on standard error. Run the fuzzer with
// -close_fd_mask=2 (run_bounded.sh does): libFuzzer then sends the target's
// standard error to the null device and keeps its own reports and the
// sanitizers' on a descriptor of their own. Sending descriptor 2 away here
// instead would lose the crash reports too.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string pem = ReadFile(FUZZ_KEY_FILE);
  std::string err;
  Require(sigverify::SetRawPub(pem, &err));
  BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  Require(bio != nullptr);
  referenceKey.reset(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
  Require(referenceKey != nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  const std::size_t split = std::min<std::size_t>(data[0], rest.size());
  const auto checksum = rest.first(split);
  const auto signature = rest.subspan(split);
  Require(sigverify::Verify(checksum, signature) == ReferenceVerify(checksum, signature));
  return 0;
}
