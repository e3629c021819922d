// Owning handles for the libcrypto objects the verifier uses: each is freed
// by its own function when the handle goes out of scope, on every path.
#pragma once

#include <memory>

#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

namespace sigverify {

template <auto Free>
struct OsslDeleter {
  template <typename T>
  void operator()(T* p) const {
    Free(p);
  }
};

// The elements of a parsed SEQUENCE are owned by it and freed with it.
void FreeAsn1Sequence(ASN1_SEQUENCE_ANY* seq);

using Asn1SequencePtr = std::unique_ptr<ASN1_SEQUENCE_ANY, OsslDeleter<FreeAsn1Sequence>>;
using BignumPtr = std::unique_ptr<BIGNUM, OsslDeleter<BN_free>>;
using BnCtxPtr = std::unique_ptr<BN_CTX, OsslDeleter<BN_CTX_free>>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, OsslDeleter<EVP_MD_CTX_free>>;
using X509AlgorPtr = std::unique_ptr<X509_ALGOR, OsslDeleter<X509_ALGOR_free>>;
using X509PubkeyPtr = std::unique_ptr<X509_PUBKEY, OsslDeleter<X509_PUBKEY_free>>;

}  // namespace sigverify
