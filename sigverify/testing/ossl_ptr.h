// Owning handles for the libcrypto objects that the tests and fuzz targets
// use as an independent reference: each is freed by its own function when
// the handle goes out of scope, on every path. The tool itself does not use
// libcrypto.
#pragma once

#include <memory>

#include <openssl/bn.h>
#include <openssl/evp.h>

namespace sigverify {

template <auto Free>
struct OsslDeleter {
  template <typename T>
  void operator()(T* p) const {
    Free(p);
  }
};

using BignumPtr = std::unique_ptr<BIGNUM, OsslDeleter<BN_free>>;
using BnCtxPtr = std::unique_ptr<BN_CTX, OsslDeleter<BN_CTX_free>>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, OsslDeleter<EVP_MD_CTX_free>>;

}  // namespace sigverify
