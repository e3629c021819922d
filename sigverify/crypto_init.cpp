#include "sigverify/crypto_init.h"

#include <openssl/crypto.h>

namespace sigverify {

// A set-user-id process must not let a configuration file decide which
// providers, engines or algorithm settings libcrypto uses: the file's
// location can be influenced by whoever builds or installs the library, and
// its contents change what "verified" means. The first initialisation wins,
// so doing it here, before any other libcrypto call, keeps libcrypto's own
// lazy start-up from loading one later.
bool InitCrypto() {
  static const bool started = OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) == 1;
  return started;
}

}  // namespace sigverify
