#include "sigverify/key.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/trim.h"
#include "sigverify/test_support.h"
#include "sigverify/verify.h"

namespace sigverify {
namespace {

using test::Bytes;
using test::Cat;
using test::Pem;
using test::PkeyPtr;
using test::RsaAlgorithm;
using test::Spki;
using test::Tlv;
using test::UnsignedInteger;

constexpr std::string_view MESSAGE = "the helper script";
constexpr std::string_view NOT_RSA = "x509: not an RSA public key";

// The base64 lines of a PEM block without its begin and end lines.
std::string Body(const Bytes& der) {
  std::string pem = Pem("X", der);
  std::size_t start = pem.find('\n') + 1;
  std::size_t end = pem.rfind("-----END");
  return pem.substr(start, end - start);
}

std::string Replace(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

class KeyTest : public testing::Test {
 protected:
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

  static void TearDownTestSuite() {
    keyA.reset();
    keyB.reset();
  }

  // An RSA SubjectPublicKeyInfo with A's numbers and the given pieces.
  static Bytes RsaSpki(const Bytes& modulus, const Bytes& exponent) {
    return Spki(RsaAlgorithm(), Tlv(0x30, Cat({modulus, exponent})));
  }

  static bool Verifies(std::string_view message, const Bytes& sig) {
    std::string log;
    bool ok = test::VerifyLogged(test::Sha256(message), sig, &log);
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
  ASSERT_TRUE(test::FromHex(
      test::ReadFile(test::DataPath("keys/leading_zero.sig.hex")).substr(0, 1024), &sig4096));
  std::string headers = "-----BEGIN PUBLIC KEY-----\nProc-Type: 4,NONE\n Comment :  a key \n\n" +
                        Body(derA) + "-----END PUBLIC KEY-----\n";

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
    ASSERT_TRUE(SetRawPub(Pem("PUBLIC KEY", derB), &err)) << err;
    EXPECT_TRUE(SetRawPub(c.text, &err)) << err;
    // The new key replaced B.
    EXPECT_TRUE(Verifies(c.message, c.sig));
    EXPECT_FALSE(Verifies(msg, sigB));
  }
}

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
  const Bytes rsaOid = {0x06, 0x09, 0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x01, 0x01};
  const Bytes pssOid = {0x06, 0x09, 0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x01, 0x0a};
  const Bytes otherOid = {0x06, 0x03, 0x2a, 0x03, 0x04};
  Bytes trailing = derA;
  trailing.push_back(0x00);
  // DER writes the 159-byte length in one octet (81 9f); BER may use two.
  ASSERT_EQ(derA[1], 0x81);
  Bytes longLength = Cat({{0x30, 0x82, 0x00}, Bytes(derA.begin() + 2, derA.end())});

  auto pem = [](const Bytes& der) { return Pem("PUBLIC KEY", der); };
  auto other = [](const char* type, const char* curve) {
    return test::PublicPem(test::GenerateOther(type, curve).get());
  };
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
        EXPECT_TRUE(err.starts_with("x509: ") && err != NOT_RSA) << err;
        break;
    }
    EXPECT_TRUE(Verifies(MESSAGE, sigA));
  }
}

// The verifier takes exponents of up to 33 bits: 3 and 65537 as usual, and
// larger ones as they occur, with no further cost to a check.
TEST_F(KeyTest, ExponentOfUpTo33BitsVerifies) {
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
  PkeyPtr bigExponent = test::GenerateRsa(1024, (1ULL << 33) + 1);
  const Bytes maxExponent = UnsignedInteger({0x7f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff});
  Bytes hugeModulus(16385 / 8 + 1, 0xab);
  hugeModulus[0] = 0x01;
  struct Case {
    const char* name;
    std::string text;
    Bytes sig;
  };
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

namespace sigverify {
namespace {

// `magnitude` (big-endian) times the small number `factor`.
Bytes Times(const Bytes& magnitude, unsigned factor) {
  Bytes out(magnitude.size() + 4, 0);
  std::uint64_t carry = 0;
  for (std::size_t i = magnitude.size(); i-- > 0;) {
    carry += std::uint64_t{magnitude[i]} * factor;
    out[i + 4] = static_cast<std::uint8_t>(carry);
    carry >>= 8;
  }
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
  auto keyPem = [](std::initializer_list<Bytes> integers) {
    return Pem("PUBLIC KEY", Spki(RsaAlgorithm(), Tlv(0x30, Cat(integers))));
  };
  auto withModulus = [&](const Bytes& n) { return keyPem({UnsignedInteger(n), e65537}); };
  auto withExponent = [&](const Bytes& e) {
    return keyPem({UnsignedInteger(modulus), UnsignedInteger(e)});
  };
  Bytes evenModulus = modulus;
  evenModulus.back() ^= 0x01;
  Bytes hugeModulus(16385 / 8 + 1, 0xab);  // 16385 bits
  hugeModulus[0] = 0x01;
  Bytes fermat(257, 0x00);  // 2^2048 + 1 = 319489 * 974849 * ...
  fermat.front() = fermat.back() = 0x01;
  // A modulus of 2040 bits made up to size by a small prime.
  const Bytes shorter = test::RsaModulus(test::GenerateRsa(2040).get());
  const std::string good = test::PublicPem(strong.get());
  const std::string body = good.substr(good.find('\n') + 1);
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
      EXPECT_TRUE(SetRawPub(base::Trim(c.text), &err)) << err;
    }
  }
}

}  // namespace
}  // namespace sigverify
