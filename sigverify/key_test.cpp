/*
 * Feeds PEM texts to SetRawPub and tells which key is in force by which signature then verifies.
 * The fixture makes key pairs A and B once, with a signature of the same message by each. Accepted
 * texts are tried with B loaded and refused ones with A loaded, so a missing replacement and an
 * unwanted one both show up. The loaded key is process-wide and outlives a test, so each test
 * loads its own before it verifies anything. The last two tests deal with size limits that act
 * when a signature is checked, after the key has loaded.
 */
#include "sigverify/key.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sigverify/testing/test_support.h"
#include "sigverify/verify.h"

namespace sigverify {
namespace {

using test::Bytes;
using test::Cat;
using test::Pem;
using test::PkeyPtr;
using test::Replace;
using test::RsaAlgorithm;
using test::Spki;
using test::Tlv;
using test::UnsignedInteger;

constexpr std::string_view MESSAGE = "the helper script";
// Must equal the text in key.cpp, where the constant is local to that file.
constexpr std::string_view NOT_RSA = "x509: not an RSA public key";

// The base64 lines of a PEM block without its begin and end lines.
std::string Body(const Bytes& der) {
  std::string pem = Pem("X", der);
  std::size_t start = pem.find('\n') + 1;
  std::size_t end = pem.rfind("-----END");
  // The line feed before the end line stays in the result, so an end line or a whole PEM text can
  // be appended directly.
  return pem.substr(start, end - start);
}

class KeyTest : public testing::Test {
 protected:
  // Generating RSA keys is slow, so the tests share one set and must not change it.
  static void SetUpTestSuite() {
    keyA = test::GenerateRsa(1024);
    keyB = test::GenerateRsa(1024);
    derA = test::PublicDer(keyA.get());
    derB = test::PublicDer(keyB.get());
    sigA = test::SignSha256(keyA.get(), MESSAGE);
    sigB = test::SignSha256(keyB.get(), MESSAGE);
    modulusA = test::RsaModulus(keyA.get());
    exponentA = test::RsaExponent(keyA.get());
  }

  // The handles are static; without this they would be freed only during static destruction at
  // exit, when libcrypto may already have shut down.
  static void TearDownTestSuite() {
    keyA.reset();
    keyB.reset();
  }

  // An RSA SubjectPublicKeyInfo with A's numbers and the given pieces.
  static Bytes RsaSpki(const Bytes& modulus, const Bytes& exponent) {
    // Both arguments are complete elements with tag and length, not bare numbers, so a case can
    // pass an INTEGER that is encoded wrongly.
    return Spki(RsaAlgorithm(), Tlv(0x30, Cat({modulus, exponent})));
  }

  static bool Verifies(std::string_view message, const Bytes& sig) {
    std::string log;
    bool ok = test::VerifyLogged(test::Sha256(message), sig, &log);
    // Also holds every check to the logging rule: a success logs nothing and a failure logs
    // something.
    EXPECT_EQ(ok, log.empty()) << log;
    return ok;
  }

  static inline PkeyPtr keyA, keyB;
  static inline Bytes derA, derB, sigA, sigB, modulusA, exponentA;
};

struct Loads {
  const char* name;
  std::string text;
  std::string message;  // a message whose signature proves which key loaded
  Bytes sig;
};

TEST_F(KeyTest, LoadsTheFirstValidBlock) {
  std::string pemA = Pem("PUBLIC KEY", derA);
  std::string bodyB = Body(derB);
  std::string msg(MESSAGE);
  // 550 bytes of DER: its base64 ends in "==".
  std::string pem4096 = test::ReadFile(test::DataPath("keys/rsa4096_pub.pem"));
  std::string msg4096 = test::ReadFile(test::DataPath("keys/leading_zero.msg"));
  Bytes sig4096;
  // 1024 hex digits are 512 bytes, the length of a 4096-bit signature; substr drops whatever
  // follows them in the file.
  ASSERT_TRUE(test::FromHex(
      test::ReadFile(test::DataPath("keys/leading_zero.sig.hex")).substr(0, 1024), &sig4096));
  // The blank line has no colon and so ends the headers. It then counts as part of the body, where
  // the base64 decoder skips line breaks.
  std::string headers = "-----BEGIN PUBLIC KEY-----\nProc-Type: 4,NONE\n Comment :  a key \n\n" +
                        Body(derA) + "-----END PUBLIC KEY-----\n";

  // Broken candidates carry B's body where they can, so wrongly accepting one leaves B loaded and
  // fails the case. After a broken candidate the search resumes just past its begin and header
  // lines, not past its end line. That is how the begin line inside a broken candidate is found:
  // the outer body starts with dashes, which are not base64, and the search goes on at the inner
  // begin line.
  const std::vector<Loads> cases = {
      {"plain", pemA, msg, sigA},
      {"comment lines before", "Helper script key\n# release 2024\n\n" + pemA, msg, sigA},
      {"another label", Pem("RSA PUBLIC KEY", derA), msg, sigA},
      {"an empty label", Pem("", derA), msg, sigA},
      {"two blocks", pemA + Pem("PUBLIC KEY", derB), msg, sigA},
      {"CR LF line ends", Replace(pemA, "\n", "\r\n"), msg, sigA},
      {"trailing blanks and tabs", Replace(pemA, "\n", " \t\n"), msg, sigA},
      {"header lines", headers, msg, sigA},
      {"no line break after the end line", pemA.substr(0, pemA.size() - 1), msg, sigA},
      {"text after the block", pemA + "trailing text\n-----END PUBLIC KEY-----\n", msg, sigA},
      {"padded body", pem4096, msg4096, sig4096},
      {"begin line not at a line start, then a good block",
       "x-----BEGIN PUBLIC KEY-----\n" + bodyB + "-----END PUBLIC KEY-----\n" + pemA, msg, sigA},
      {"no end line, then a good block", "-----BEGIN OTHER-----\n" + bodyB + pemA, msg, sigA},
      {"other label on the end line, then a good block",
       "-----BEGIN PUBLIC KEY-----\n" + bodyB + "-----END PUBLIC KEX-----\n" + pemA, msg, sigA},
      {"text after the end line, then a good block",
       "-----BEGIN PUBLIC KEY-----\n" + bodyB + "-----END PUBLIC KEY----- x\n" + pemA, msg, sigA},
      {"CR not at the line end of the end line, then a good block",
       "-----BEGIN PUBLIC KEY-----\n" + bodyB + "-----END PUBLIC KEY-----\r \n" + pemA, msg, sigA},
      {"invalid base64, then a good block",
       "-----BEGIN PUBLIC KEY-----\n*" + bodyB.substr(1) + "-----END PUBLIC KEY-----\n" + pemA,
       msg, sigA},
      {"missing padding, then a good block", Replace(pem4096, "=", "") + "\n" + pemA, msg, sigA},
      {"a begin line inside a broken candidate",
       "-----BEGIN PUBLIC KEY-----\n" + pemA, msg, sigA},
      {"an RSAPublicKey with more than two integers",
       Pem("PUBLIC KEY",
           Spki(RsaAlgorithm(), Tlv(0x30, Cat({UnsignedInteger(modulusA),
                                               UnsignedInteger(exponentA),
                                               UnsignedInteger({0x01})})))),
       msg, sigA},
  };
  for (const Loads& c : cases) {
    SCOPED_TRACE(c.name);
    std::string err;
    // Starting from B makes a load that reports success without replacing the key visible.
    ASSERT_TRUE(SetRawPub(Pem("PUBLIC KEY", derB), &err)) << err;
    EXPECT_TRUE(SetRawPub(c.text, &err)) << err;
    // The new key replaced B.
    EXPECT_TRUE(Verifies(c.message, c.sig));
    EXPECT_FALSE(Verifies(msg, sigB));
  }
}

// NoBlock means no block could be decoded, NotRsa a recognised algorithm other than plain RSA, and
// Malformed any other x509 error, an unknown algorithm included.
enum class Want { NoBlock, Malformed, NotRsa };

struct Refused {
  const char* name;
  std::string text;
  Want want;
};

TEST_F(KeyTest, RefusesAndKeepsTheLoadedKey) {
  std::string bodyA = Body(derA);
  std::string end = "-----END PUBLIC KEY-----\n";
  const Bytes modulus = UnsignedInteger(modulusA);
  const Bytes exponent = UnsignedInteger(exponentA);
  const Bytes rsaPublicKey = Tlv(0x30, Cat({modulus, exponent}));
  // These three are whole elements, tag and length included. The first two differ only in their
  // last byte, and otherOid matches no identifier in key.cpp; it also serves as a parameter that
  // is not NULL.
  const Bytes rsaOid = {0x06, 0x09, 0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x01, 0x01};
  const Bytes pssOid = {0x06, 0x09, 0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x01, 0x0a};
  const Bytes otherOid = {0x06, 0x03, 0x2a, 0x03, 0x04};
  Bytes trailing = derA;
  trailing.push_back(0x00);
  // DER writes the 159-byte length in one octet (81 9f); BER may use two.
  ASSERT_EQ(derA[1], 0x81);
  // Gives 30 82 00 9f and then the unchanged contents. DerReader refuses it because the first
  // length octet is zero.
  Bytes longLength = Cat({{0x30, 0x82, 0x00}, Bytes(derA.begin() + 2, derA.end())});

  auto pem = [](const Bytes& der) { return Pem("PUBLIC KEY", der); };
  // The temporary key handle lives until the end of the return statement, so the pointer stays
  // valid while the PEM text is made.
  auto other = [](const char* type, const char* curve) {
    return test::PublicPem(test::GenerateOther(type, curve).get());
  };
  // In the empty block the end line follows the begin line at once, so the body is empty and
  // decodes successfully to no bytes. The search stops there, and the missing SEQUENCE is reported
  // although a good block follows. The negative modulus is A's own without the leading zero byte,
  // so its set top bit reads as a sign.
  const std::vector<Refused> cases = {
      {"empty text", "", Want::NoBlock},
      {"blank lines", "\n \n\t\r\n", Want::NoBlock},
      {"the placeholder", "KEY", Want::NoBlock},
      {"no begin line", bodyA + end, Want::NoBlock},
      {"no end line", "-----BEGIN PUBLIC KEY-----\n" + bodyA, Want::NoBlock},
      {"text after the begin line", "-----BEGIN PUBLIC KEY----- x\n" + bodyA + end,
       Want::NoBlock},
      {"indented begin line", " -----BEGIN PUBLIC KEY-----\n" + bodyA + end, Want::NoBlock},
      // The first valid block decides, even when it holds no key.
      {"an empty block before a good one", "-----BEGIN PUBLIC KEY-----\n" + end + pem(derA),
       Want::Malformed},
      {"a bare PKCS#1 key", Pem("RSA PUBLIC KEY", rsaPublicKey), Want::Malformed},
      {"trailing byte after the key", pem(trailing), Want::Malformed},
      {"BER length form", pem(longLength), Want::Malformed},
      {"unknown algorithm", pem(Spki(Tlv(0x30, otherOid), rsaPublicKey)), Want::Malformed},
      {"RSA-PSS algorithm", pem(Spki(Tlv(0x30, pssOid), rsaPublicKey)), Want::NotRsa},
      {"parameters absent", pem(Spki(Tlv(0x30, rsaOid), rsaPublicKey)), Want::Malformed},
      {"parameters not NULL", pem(Spki(Tlv(0x30, Cat({rsaOid, otherOid})), rsaPublicKey)),
       Want::Malformed},
      // Its last bit is 0, so the bits counted as unused are zero as DER requires.
      {"BIT STRING with unused bits",
       pem(Spki(RsaAlgorithm(), Tlv(0x30, Cat({modulus, exponent, UnsignedInteger({0x02})})), 1)),
       Want::Malformed},
      {"bytes after the RSAPublicKey", pem(Spki(RsaAlgorithm(), Cat({rsaPublicKey, {0x00}}))),
       Want::Malformed},
      {"integers not in a SEQUENCE", pem(Spki(RsaAlgorithm(), Cat({modulus, exponent}))),
       Want::Malformed},
      {"one INTEGER", pem(Spki(RsaAlgorithm(), Tlv(0x30, modulus))), Want::Malformed},
      {"exponent not an INTEGER",
       pem(Spki(RsaAlgorithm(), Tlv(0x30, Cat({modulus, Tlv(0x04, {0x03})})))), Want::Malformed},
      {"negative modulus", pem(RsaSpki(Tlv(0x02, modulusA), exponent)), Want::Malformed},
      {"zero modulus", pem(RsaSpki(Tlv(0x02, {0x00}), exponent)), Want::Malformed},
      {"zero exponent", pem(RsaSpki(modulus, Tlv(0x02, {0x00}))), Want::Malformed},
      {"negative exponent", pem(RsaSpki(modulus, Tlv(0x02, {0xff}))), Want::Malformed},
      {"exponent of 2^63", pem(RsaSpki(modulus, UnsignedInteger({0x80, 0, 0, 0, 0, 0, 0, 0}))),
       Want::Malformed},
      {"exponent with a redundant leading zero",
       pem(RsaSpki(modulus, Tlv(0x02, {0x00, 0x01, 0x00, 0x01}))), Want::Malformed},
      {"DSA", test::ReadFile(test::DataPath("keys/dsa_pub.pem")), Want::NotRsa},
      {"ECDSA P-224", other("EC", "P-224"), Want::NotRsa},
      {"ECDSA P-256", other("EC", "P-256"), Want::NotRsa},
      {"ECDSA P-384", other("EC", "P-384"), Want::NotRsa},
      {"ECDSA P-521", other("EC", "P-521"), Want::NotRsa},
      {"Ed25519", other("ED25519", nullptr), Want::NotRsa},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.name);
    std::string err;
    // Reloaded for each case, so one case that wrongly replaces the key cannot spoil the next.
    ASSERT_TRUE(SetRawPub(pem(derA), &err)) << err;
    err.clear();
    EXPECT_FALSE(SetRawPub(c.text, &err));
    switch (c.want) {
      case Want::NoBlock:
        EXPECT_EQ(err, "no public key found");
        break;
      case Want::NotRsa:
        EXPECT_EQ(err, NOT_RSA);
        break;
      case Want::Malformed:
        // Only the prefix is checked, so the wording may differ by cause. NOT_RSA has the same
        // prefix and must be excluded by name.
        EXPECT_TRUE(err.starts_with("x509: ") && err != NOT_RSA) << err;
        break;
    }
    // A still verifies, so the refused text neither replaced nor cleared the key.
    EXPECT_TRUE(Verifies(MESSAGE, sigA));
  }
}

// The verifier takes exponents of up to 33 bits: 3 and 65537 as usual, and
// larger ones as they occur, with no further cost to a check.
TEST_F(KeyTest, ExponentOfUpTo33BitsVerifies) {
  // The second value is 8589934591, 33 one bits: the largest exponent a check accepts.
  for (std::uint64_t e : {3ULL, (1ULL << 33) - 1}) {
    SCOPED_TRACE(e);
    PkeyPtr key = test::GenerateRsa(1024, e);
    std::string err;
    ASSERT_TRUE(SetRawPub(test::PublicPem(key.get()), &err)) << err;
    EXPECT_TRUE(Verifies(MESSAGE, test::SignSha256(key.get(), MESSAGE)));
  }
}

// Keys that are well formed but outside what a check accepts: they load,
// and no signature verifies under them, a correct one included.
TEST_F(KeyTest, OutOfRangeKeysLoadButNeverVerify) {
  // 8589934593 is the smallest odd number of 34 bits; RSA exponents must be odd, so this is the
  // first one past the limit.
  PkeyPtr bigExponent = test::GenerateRsa(1024, (1ULL << 33) + 1);
  // 2^63 - 1 is the largest exponent that loads; the refusal test covers 2^63.
  const Bytes maxExponent = UnsignedInteger({0x7f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff});
  // 16385 / 8 + 1 is 2049 bytes. With 0x01 in front, the top byte adds one bit to the 2048 full
  // bytes: 8 * 2048 + 1 = 16385.
  Bytes hugeModulus(16385 / 8 + 1, 0xab);
  hugeModulus[0] = 0x01;
  struct Case {
    const char* name;
    std::string text;
    Bytes sig;
  };
  // Only the first case has a truly correct signature. The last one has the modulus's length and
  // is the smaller number, starting 01 01 against 01 ab.
  const std::vector<Case> cases = {
      {"34-bit exponent", test::PublicPem(bigExponent.get()),
       test::SignSha256(bigExponent.get(), MESSAGE)},
      {"63-bit exponent", Pem("PUBLIC KEY", RsaSpki(UnsignedInteger(modulusA), maxExponent)),
       sigA},
      {"16385-bit modulus",
       Pem("PUBLIC KEY", RsaSpki(UnsignedInteger(hugeModulus), UnsignedInteger(exponentA))),
       Bytes(hugeModulus.size(), 0x01)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string err;
    ASSERT_TRUE(SetRawPub(c.text, &err)) << err;
    std::string log;
    EXPECT_FALSE(test::VerifyLogged(test::Sha256(MESSAGE), c.sig, &log));
    EXPECT_TRUE(test::IsOneErrorLine(log, "Failed to verify", test::VERIFY_FAILED)) << log;
  }
}

}  // namespace
}  // namespace sigverify
