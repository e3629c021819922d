/* The floor under the tool's start-up: a program that does nothing but
 * carry the crypto code the tool links (Nettle's SHA-256, GMP's modular
 * exponentiation), linked the way the tool is (static-PIE). The calls below
 * are never made; they only link the code, whose pointers are relocated
 * when a PIE starts, whether or not the run uses them. */
#include <gmp.h>
#include <nettle/sha2.h>

int main(int argc, char **argv) {
  (void)argv;
  if (argc < 0) {
    struct sha256_ctx ctx;
    mpz_t m;
    sha256_init(&ctx);
    mpz_init(m);
    mpz_powm_ui(m, m, 65537, m);
    return (int)mpz_get_ui(m);
  }
  return 0;
}
