// Runs in its own process, in which no key ever loads: the verifier's key is
// process-wide and nothing can unload it once a test has loaded one.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sigverify/key.h"
#include "sigverify/testing/test_support.h"
#include "sigverify/verify.h"

namespace sigverify {
namespace {

using test::Bytes;

void ExpectNoKey() {
  Digest sum = test::Sha256("script");
  std::string log;
  EXPECT_FALSE(test::VerifyLogged(sum, Bytes(512, 0x01), &log));
  EXPECT_TRUE(test::IsOneErrorLine(log, "Key has not been loaded yet")) << log;
}

TEST(NoKeyTest, VerifyFailsUntilAKeyLoads) {
  ExpectNoKey();
  test::PkeyPtr rsa = test::GenerateRsa(1024);
  Bytes der = test::PublicDer(rsa.get());
  // The SubjectPublicKeyInfo's last bytes: the BIT STRING's RSAPublicKey.
  Bytes pkcs1(der.end() - 140, der.end());
  ASSERT_EQ(pkcs1[0], 0x30);
  const std::vector<std::string> texts = {
      "",
      "KEY",
      test::Pem("RSA PUBLIC KEY", pkcs1),
      test::PublicPem(test::GenerateOther("EC", "P-256").get()),
      test::PublicPem(test::GenerateOther("ED25519", nullptr).get()),
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    std::string err;
    EXPECT_FALSE(SetRawPub(text, &err));
    ExpectNoKey();
  }
}

}  // namespace
}  // namespace sigverify
