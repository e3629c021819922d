#include "sigverify/crypto_init.h"

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "sigverify/test_support.h"
#include "sigverify/verify.h"

namespace sigverify {
namespace {

// A configuration that leaves libcrypto with no usable provider: if it were
// read, no digest could be computed.
constexpr std::string_view NULL_PROVIDER_CONF =
    "openssl_conf = openssl_init\n"
    "[openssl_init]\nproviders = provider_sect\n"
    "[provider_sect]\nnull = null_sect\n"
    "[null_sect]\nactivate = 1\n";
constexpr const char* CHILD = "SIGVERIFY_TEST_CONF_CHILD";

// libcrypto reads its configuration once, at its first use in a process, so
// the check runs in a new process of this test binary that sees OPENSSL_CONF
// and digests a file before anything else touches libcrypto.
TEST(CryptoInitTest, ConfigurationFileIsNotRead) {
  test::TempDir dir;
  std::string file = dir.Write("abc", "abc");
  if (getenv(CHILD) != nullptr) {
    Digest sum{};
    std::string err;
    ASSERT_TRUE(ChecksumFromPath(file, &sum, &err)) << err;
    test::Bytes want;
    ASSERT_TRUE(test::FromHex(
        "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", &want));
    EXPECT_EQ(test::Bytes(sum.begin(), sum.end()), want);
    return;
  }
  std::string conf = dir.Write("openssl.cnf", NULL_PROVIDER_CONF);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("OPENSSL_CONF", conf.c_str(), 1);
    setenv(CHILD, "1", 1);
    execl("/proc/self/exe", "sigverify_test",
          "--gtest_filter=CryptoInitTest.ConfigurationFileIsNotRead", nullptr);
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

}  // namespace
}  // namespace sigverify
