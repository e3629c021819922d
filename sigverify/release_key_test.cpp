/*
 * Feeds CheckReleaseKey a table of key texts and compares both its answer and the exact error
 * text. Real keys come from libcrypto; their modulus is then altered and rebuilt by hand as DER
 * and PEM, so that a row can carry a modulus, an exponent or an extra element that normal key
 * generation would not give. A row with an empty error expects the key to be taken, and its
 * trimmed text must then load through SetRawPub as well.
 */
#include "sigverify/release_key.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/trim.h"
#include "sigverify/key.h"
#include "sigverify/testing/test_support.h"

// In the helpers' namespace: its table builds every key with them.
namespace sigverify::test {
namespace {

constexpr std::string_view NOT_RSA = "x509: not an RSA public key";

// `magnitude` (big-endian) times the small number `factor`.
Bytes Times(const Bytes& magnitude, unsigned factor) {
  // Four spare bytes in front are enough, since a 32-bit factor lengthens the product by at most
  // four bytes.
  Bytes out(magnitude.size() + 4, 0);
  std::uint64_t carry = 0;
  for (std::size_t i = magnitude.size(); i-- > 0;) {
    // Schoolbook multiplication from the last byte: for 0xab times 3 the sum is 0x201, so 0x01 is
    // stored and 2 is carried to the next byte.
    carry += std::uint64_t{magnitude[i]} * factor;
    out[i + 4] = static_cast<std::uint8_t>(carry);
    carry >>= 8;
  }
  // What is left of the carry fills the spare bytes from index 3 down to 0. Unused ones are
  // stripped afterwards, because the DER INTEGER must not start with needless zeros.
  for (std::size_t i = 4; i-- > 0; carry >>= 8) out[i] = static_cast<std::uint8_t>(carry);
  while (out.size() > 1 && out[0] == 0) out.erase(out.begin());
  return out;
}

// The build judges the key the tool will load, in every form the loader
// takes, and embeds it only when it makes forgery hard and verification
// possible.
TEST(CheckReleaseKeyTest, JudgesTheKeyThatLoads) {
  PkeyPtr strong = test::GenerateRsa(2048);
  PkeyPtr smallExponent = test::GenerateRsa(2048, 3);
  PkeyPtr weak = test::GenerateRsa(1024);
  PkeyPtr ec = test::GenerateOther("EC", "P-256");
  const Bytes modulus = test::RsaModulus(strong.get());
  const Bytes e65537 = UnsignedInteger({0x01, 0x00, 0x01});
  // Takes elements that are already encoded, so a row can pass two INTEGERs, three, or something
  // that is no INTEGER at all.
  auto keyPem = [](std::initializer_list<Bytes> integers) {
    return Pem("PUBLIC KEY", Spki(RsaAlgorithm(), Tlv(0x30, Cat(integers))));
  };
  auto withModulus = [&](const Bytes& n) { return keyPem({UnsignedInteger(n), e65537}); };
  auto withExponent = [&](const Bytes& e) {
    return keyPem({UnsignedInteger(modulus), UnsignedInteger(e)});
  };
  Bytes evenModulus = modulus;
  // An RSA modulus is odd, so flipping its lowest bit makes it even and keeps its length; the size
  // check still passes.
  evenModulus.back() ^= 0x01;
  // 16385 / 8 + 1 is 2049 bytes. A first byte of 0x01 adds one bit to the 2048 * 8 below it.
  Bytes hugeModulus(16385 / 8 + 1, 0xab);  // 16385 bits
  hugeModulus[0] = 0x01;
  // With 256 bytes after the leading one, the value is 2^2048 + 1: 2049 bits and odd, so it gets
  // as far as the factor search.
  Bytes fermat(257, 0x00);  // 2^2048 + 1 = 319489 * 974849 * ...
  fermat.front() = fermat.back() = 0x01;
  // A modulus of 2040 bits made up to size by a small prime.
  const Bytes shorter = test::RsaModulus(test::GenerateRsa(2040).get());
  const std::string good = test::PublicPem(strong.get());
  // All that follows the begin line, end line included, so that rows can put their own begin and
  // header lines in front.
  const std::string body = good.substr(good.find('\n') + 1);
  // The body is still the plain strong key, so only the header lines can cause the refusal. Two
  // rows below take out one marker each to show that the other is enough.
  const std::string encrypted = "-----BEGIN PUBLIC KEY-----\nProc-Type: 4,ENCRYPTED\n"
                                "DEK-Info: AES-128-CBC,00112233445566778899AABBCCDDEEFF\n\n" + body;
  const std::string sizeError = " bits; a key needs 2048 to 16384";
  const std::string exponentError =
      "; a key needs an odd exponent of at least 3 and at most 33 bits";
  struct Case {
    const char* name;
    std::string text;
    std::string error;  // empty: taken
  };
  // The checks run in a fixed order and the first fault gives the text, so each weak key must pass
  // the checks before its own. That is why the 2040-bit modulus is multiplied by 65521: the
  // product has at least 2055 bits and clears the size check.
  const std::vector<Case> cases = {
      // Every form the loader takes, with a strong key.
      {"2048 bits, exponent 65537", good, ""},
      {"2048 bits, exponent 3", test::PublicPem(smallExponent.get()), ""},
      {"surrounding white space", "\n  " + good + "\n\n", ""},
      {"another label", Replace(good, "PUBLIC KEY", "RSA PUBLIC KEY"), ""},
      {"text before the begin line", "Helper script key\n# release 2024\n" + good, ""},
      {"header lines", "-----BEGIN PUBLIC KEY-----\nComment: release key\nProc-Type: 4,MIC-ONLY\n\n" + body, ""},
      {"CR LF line ends", Replace(good, "\n", "\r\n"), ""},
      {"text after the block", good + "made by the release team\n", ""},
      {"a weak block after the first", good + test::PublicPem(weak.get()), ""},
      {"a broken candidate before the block", "-----BEGIN PUBLIC KEY-----\n*broken\n" + good, ""},
      // What the loader refuses.
      {"no block", "KEY", "no public key found"},
      {"bare PKCS#1 key", Pem("PUBLIC KEY", Tlv(0x30, Cat({UnsignedInteger(modulus), e65537}))),
       "x509: malformed SubjectPublicKeyInfo"},
      {"EC key", test::PublicPem(ec.get()), std::string(NOT_RSA)},
      // Weak keys that load.
      {"a weak first block", test::PublicPem(weak.get()) + good, "the RSA modulus has 1024" + sizeError},
      {"1024 bits", test::PublicPem(weak.get()), "the RSA modulus has 1024" + sizeError},
      {"16385 bits", withModulus(hugeModulus), "the RSA modulus has 16385" + sizeError},
      {"even modulus", withModulus(evenModulus), "the RSA modulus is even"},
      {"modulus 2^2048 + 1", withModulus(fermat), "the RSA modulus has the small factor 319489"},
      {"factor 3", withModulus(Times(modulus, 3)), "the RSA modulus has the small factor 3"},
      {"factor 65521", withModulus(Times(shorter, 65521)),
       "the RSA modulus has the small factor 65521"},
      {"exponent 1", withExponent({0x01}), "the RSA public exponent is 1" + exponentError},
      {"even exponent", withExponent({0x01, 0x00, 0x00}),
       "the RSA public exponent is 65536" + exponentError},
      {"34-bit exponent", withExponent({0x02, 0x00, 0x00, 0x00, 0x01}),
       "the RSA public exponent is 8589934593" + exponentError},
      {"three INTEGERs", keyPem({UnsignedInteger(modulus), e65537, UnsignedInteger({0x01})}),
       "the RSA public key holds more than its modulus and exponent"},
      {"a trailing element", keyPem({UnsignedInteger(modulus), e65537, {0x00, 0x00}}),
       "the RSA public key holds more than its modulus and exponent"},
      {"encryption headers", encrypted, "the PEM block's header lines say it is encrypted"},
      {"Proc-Type alone", Replace(encrypted, "DEK-Info", "Comment"),
       "the PEM block's header lines say it is encrypted"},
      {"DEK-Info alone", Replace(encrypted, "4,ENCRYPTED", "4,MIC-ONLY"),
       "the PEM block's header lines say it is encrypted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string err;
    EXPECT_EQ(CheckReleaseKey(c.text, &err), c.error.empty());
    EXPECT_EQ(err, c.error);
    // The judged key is the one that loads.
    if (c.error.empty()) {
      // An accepted row also replaces the key that LoadedKey returns.
      EXPECT_TRUE(SetRawPub(base::Trim(c.text), &err)) << err;
    }
  }
}

}  // namespace
}  // namespace sigverify::test
