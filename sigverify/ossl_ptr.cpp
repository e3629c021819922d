/*
 * Wraps libcrypto's two-argument stack free as the one-argument function OsslDeleter calls.
 */
#include "sigverify/ossl_ptr.h"

namespace sigverify {

void FreeAsn1Sequence(ASN1_SEQUENCE_ANY* seq) { sk_ASN1_TYPE_pop_free(seq, ASN1_TYPE_free); }

}  // namespace sigverify
