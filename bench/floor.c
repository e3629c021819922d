/* The floor under the tool's start-up: a program that does nothing but
 * carries libcrypto, linked the way the tool is (static-PIE). OpenSSL 3's
 * static library comes nearly whole as soon as any of it is used, and every
 * pointer in its tables is relocated when a PIE starts, whether or not the
 * run uses it. The call below is never made; it only links the library. */
#include <openssl/crypto.h>

int main(int argc, char **argv) {
  (void)argv;
  if (argc < 0) return OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, NULL);
  return 0;
}
