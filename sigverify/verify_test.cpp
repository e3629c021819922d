#include "sigverify/verify.h"

#include <gmp.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/bn.h>

#include "sigverify/key.h"
#include "sigverify/scratch.h"
#include "sigverify/testing/test_json.h"
#include "sigverify/testing/test_support.h"

namespace sigverify {
namespace {

using test::Bytes;
using test::PkeyPtr;

constexpr std::string_view SCRIPT = "#!/usr/bin/env python3\nprint('tov helper')\n";
constexpr std::string_view EMPTY_SHA256 =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

Bytes Hex(std::string_view hex) {
  Bytes out;
  EXPECT_TRUE(test::FromHex(hex, &out)) << hex;
  return out;
}

bool IsVerifyFailure(const std::string& log) {
  return test::IsOneErrorLine(log, "Failed to verify", test::VERIFY_FAILED);
}

class VerifyTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { key = test::GenerateRsa(2048); }
  static void TearDownTestSuite() { key.reset(); }

  void SetUp() override {
    std::string err;
    ASSERT_TRUE(SetRawPub(test::PublicPem(key.get()), &err)) << err;
  }

  static inline PkeyPtr key;
  test::TempDir dir;
};

TEST_F(VerifyTest, EmptyFileAndItsSignatureVerify) {
  Digest sum{};
  std::string err;
  ASSERT_TRUE(ChecksumFromPath(dir.Write("empty", ""), &sum, &err)) << err;
  EXPECT_EQ(Bytes(sum.begin(), sum.end()), Hex(EMPTY_SHA256));
  std::string log;
  EXPECT_TRUE(test::VerifyLogged(sum, test::SignSha256(key.get(), ""), &log));
  EXPECT_EQ(log, "");
}

TEST_F(VerifyTest, ChangingAnyBitOfTheFileFails) {
  Bytes sig = test::SignSha256(key.get(), SCRIPT);
  std::string err, log;
  Digest sum{};
  ASSERT_TRUE(ChecksumFromPath(dir.Write("script", SCRIPT), &sum, &err)) << err;
  ASSERT_TRUE(test::VerifyLogged(sum, sig, &log)) << log;
  for (std::size_t bit = 0; bit < SCRIPT.size() * 8; ++bit) {
    SCOPED_TRACE(bit);
    std::string changed(SCRIPT);
    changed[bit / 8] = static_cast<char>(changed[bit / 8] ^ (1 << (bit % 8)));
    ASSERT_TRUE(ChecksumFromPath(dir.Write("script", changed), &sum, &err)) << err;
    EXPECT_FALSE(test::VerifyLogged(sum, sig, &log));
    EXPECT_TRUE(IsVerifyFailure(log)) << log;
  }
}

TEST_F(VerifyTest, ChangingAnyByteOfTheSignatureFails) {
  Bytes sig = test::SignSha256(key.get(), SCRIPT);
  Digest sum = test::Sha256(SCRIPT);
  for (std::size_t i = 0; i < sig.size(); ++i) {
    SCOPED_TRACE(i);
    Bytes changed = sig;
    changed[i] ^= 0x01;
    std::string log;
    EXPECT_FALSE(test::VerifyLogged(sum, changed, &log));
    EXPECT_TRUE(IsVerifyFailure(log)) << log;
  }
}

TEST_F(VerifyTest, ChecksumOfAnyLengthBut32Fails) {
  Bytes sig = test::SignSha256(key.get(), SCRIPT);
  Digest sum = test::Sha256(SCRIPT);
  Bytes digest(sum.begin(), sum.end());
  Bytes longer = digest;
  longer.push_back(0x00);
  const std::vector<Bytes> cases = {Bytes(digest.begin(), digest.end() - 1), longer, Bytes{}};
  for (const Bytes& checksum : cases) {
    SCOPED_TRACE(checksum.size());
    std::string log;
    EXPECT_FALSE(test::VerifyLogged(checksum, sig, &log));
    EXPECT_TRUE(IsVerifyFailure(log)) << log;
  }
}

// The signature is as long as the modulus, leading zero bytes included.
TEST_F(VerifyTest, SignatureMustBeAsLongAsTheModulus) {
  std::string err;
  ASSERT_TRUE(SetRawPub(test::ReadFile(test::DataPath("keys/rsa4096_pub.pem")), &err)) << err;
  Digest sum = test::Sha256(test::ReadFile(test::DataPath("keys/leading_zero.msg")));
  Bytes sig = Hex(test::ReadFile(test::DataPath("keys/leading_zero.sig.hex")).substr(0, 1024));
  ASSERT_EQ(sig.size(), 512u);
  ASSERT_EQ(sig[0], 0x00);
  std::string log;
  EXPECT_TRUE(test::VerifyLogged(sum, sig, &log)) << log;

  Bytes dropped(sig.begin() + 1, sig.end());
  EXPECT_FALSE(test::VerifyLogged(sum, dropped, &log));
  EXPECT_TRUE(IsVerifyFailure(log)) << log;
  Bytes padded = sig;
  padded.insert(padded.begin(), 0x00);
  EXPECT_FALSE(test::VerifyLogged(sum, padded, &log));
  EXPECT_TRUE(IsVerifyFailure(log)) << log;
}

// s + n is congruent to a good signature s: only the range check refuses it.
// A 2052-bit modulus leaves room for s + n in the signature's 257 bytes.
TEST_F(VerifyTest, SignatureNotBelowTheModulusFails) {
  PkeyPtr odd = test::GenerateRsa(2052);
  std::string err;
  ASSERT_TRUE(SetRawPub(test::PublicPem(odd.get()), &err)) << err;
  Digest sum = test::Sha256(SCRIPT);
  Bytes sig = test::SignSha256(odd.get(), SCRIPT);
  ASSERT_EQ(sig.size(), 257u);
  std::string log;
  ASSERT_TRUE(test::VerifyLogged(sum, sig, &log)) << log;

  Bytes modulus = test::RsaModulus(odd.get());
  BignumPtr s(BN_bin2bn(sig.data(), static_cast<int>(sig.size()), nullptr));
  BignumPtr n(BN_bin2bn(modulus.data(), static_cast<int>(modulus.size()), nullptr));
  ASSERT_TRUE(s && n && BN_add(s.get(), s.get(), n.get()) == 1);
  Bytes unreduced(sig.size());
  ASSERT_EQ(BN_bn2binpad(s.get(), unreduced.data(), static_cast<int>(unreduced.size())), 257);

  const std::vector<Bytes> cases = {unreduced, modulus, Bytes(sig.size(), 0xff)};
  for (const Bytes& c : cases) {
    EXPECT_FALSE(test::VerifyLogged(sum, c, &log));
    EXPECT_TRUE(IsVerifyFailure(log)) << log;
  }
}

void* NoMemory(std::size_t) { return nullptr; }

// Running out of memory in the RSA step is a failed verification, logged
// with the memory failure: the caller refuses the script and starts nothing.
TEST_F(VerifyTest, NoMemoryForTheRsaStepFailsTheVerification) {
  Digest sum = test::Sha256(SCRIPT);
  Bytes sig = test::SignSha256(key.get(), SCRIPT);
  bool ok = true;
  std::string log = test::CaptureStderr([&] { ok = VerifyWithScratch(sum, sig, NoMemory); });
  EXPECT_FALSE(ok);
  EXPECT_TRUE(test::IsOneErrorLine(log, "Failed to verify", "rsa: cannot allocate memory")) << log;
  log = test::CaptureStderr([&] { ok = VerifyWithScratch(sum, sig, std::malloc); });
  EXPECT_TRUE(ok) << log;
}

// Counts GMP's allocations while it lives; GMP's own functions come back
// when it goes.
class GmpAllocationCounter {
 public:
  GmpAllocationCounter() {
    mp_get_memory_functions(&allocate, &reallocate, &release);
    count = 0;
    mp_set_memory_functions(Allocate, Reallocate, release);
  }
  ~GmpAllocationCounter() { mp_set_memory_functions(allocate, reallocate, release); }
  GmpAllocationCounter(const GmpAllocationCounter&) = delete;
  GmpAllocationCounter& operator=(const GmpAllocationCounter&) = delete;

  static inline int count = 0;

 private:
  static void* Allocate(std::size_t size) {
    ++count;
    return allocate(size);
  }
  static void* Reallocate(void* old, std::size_t oldSize, std::size_t newSize) {
    ++count;
    return reallocate(old, oldSize, newSize);
  }

  static inline void* (*allocate)(std::size_t) = nullptr;
  static inline void* (*reallocate)(void*, std::size_t, std::size_t) = nullptr;
  static inline void (*release)(void*, std::size_t) = nullptr;
};

// GMP ends the process when its allocator finds no memory, so the RSA step
// must never reach it, whatever the key and the signature.
TEST_F(VerifyTest, TheRsaStepNeverAllocatesThroughGmp) {
  Digest sum = test::Sha256(SCRIPT);
  Bytes sig = test::SignSha256(key.get(), SCRIPT);
  Bytes changed = sig;
  changed[7] ^= 0x10;
  Bytes modulus = test::RsaModulus(key.get());
  Bytes evenModulus = modulus;
  evenModulus.back() &= 0xfe;
  const std::string evenKey = test::Pem(
      "PUBLIC KEY",
      test::Spki(test::RsaAlgorithm(),
                 test::Tlv(0x30, test::Cat({test::UnsignedInteger(evenModulus),
                                            test::UnsignedInteger({0x01, 0x00, 0x01})}))));
  struct Case {
    const char* name;
    std::string keyText;
    Bytes sig;
    bool verifies;
  };
  const std::vector<Case> cases = {
      {"good signature", test::PublicPem(key.get()), sig, true},
      {"changed signature", test::PublicPem(key.get()), changed, false},
      {"zero signature", test::PublicPem(key.get()), Bytes(sig.size(), 0x00), false},
      {"signature equal to the modulus", test::PublicPem(key.get()), modulus, false},
      {"even modulus", evenKey, sig, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string err, log;
    ASSERT_TRUE(SetRawPub(c.keyText, &err)) << err;
    GmpAllocationCounter counter;
    EXPECT_EQ(test::VerifyLogged(sum, c.sig, &log), c.verifies);
    EXPECT_EQ(GmpAllocationCounter::count, 0);
    EXPECT_TRUE(c.verifies ? log.empty() : IsVerifyFailure(log)) << log;
  }
}

TEST(ChecksumFromPathTest, DigestsFilesLongerThanOneRead) {
  test::TempDir dir;
  for (std::size_t size : {32767u, 32768u, 32769u, 65536u, 200000u}) {
    SCOPED_TRACE(size);
    std::string contents(size, '\0');
    for (std::size_t i = 0; i < size; ++i) contents[i] = static_cast<char>(i * 7 % 251);
    Digest sum{};
    std::string err;
    ASSERT_TRUE(ChecksumFromPath(dir.Write("long", contents), &sum, &err)) << err;
    EXPECT_EQ(sum, test::Sha256(contents));
  }
}

TEST(ChecksumFromPathTest, ErrorsNameTheOperationAndThePath) {
  test::TempDir dir;
  std::string file = dir.Write("file", "x");
  struct Case {
    std::string path;
    std::string err;
  };
  const std::vector<Case> cases = {
      {dir.path() + "/missing", "open " + dir.path() + "/missing: no such file or directory"},
      {"no-such-dir/tov_helper", "open no-such-dir/tov_helper: no such file or directory"},
      {file + "/x", "open " + file + "/x: not a directory"},
      {dir.path(), "read " + dir.path() + ": is a directory"},
      {dir.path() + "/", "read " + dir.path() + "/: is a directory"},
      {file + std::string("\0x", 2), "open " + file + std::string("\0x", 2) + ": invalid argument"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Digest sum{};
    std::string err;
    EXPECT_FALSE(ChecksumFromPath(c.path, &sum, &err));
    EXPECT_EQ(err, c.err);
  }
}

struct NistFile {
  const char* name;
  int records;
};

class NistSha256Test : public testing::TestWithParam<NistFile> {};

// Every message of the file goes through a file on disk.
TEST_P(NistSha256Test, EveryMessageDigestsThroughAFile) {
  std::string text = test::ReadFile(test::DataPath(std::string("sha256/") + GetParam().name));
  test::TempDir dir;
  int records = 0;
  std::size_t bits = 0;
  Bytes msg;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t lf = text.find('\n', start);
    if (lf == std::string::npos) lf = text.size();
    std::string line = text.substr(start, lf - start);
    start = lf + 1;
    if (line.ends_with('\r')) line.pop_back();
    if (line.starts_with("Len = ")) {
      bits = std::stoul(line.substr(6));
    } else if (line.starts_with("Msg = ")) {
      msg = Hex(line.substr(6));
    } else if (line.starts_with("MD = ")) {
      SCOPED_TRACE(line);
      ASSERT_EQ(bits % 8, 0u);
      ASSERT_LE(bits / 8, msg.size());
      std::string contents(msg.begin(), msg.begin() + static_cast<std::ptrdiff_t>(bits / 8));
      Digest sum{};
      std::string err;
      ASSERT_TRUE(ChecksumFromPath(dir.Write("msg", contents), &sum, &err)) << err;
      EXPECT_EQ(Bytes(sum.begin(), sum.end()), Hex(line.substr(5)));
      ++records;
    }
  }
  EXPECT_EQ(records, GetParam().records);
  RecordProperty("records", records);
  std::printf("NIST %s: %d messages digested\n", GetParam().name, records);
}

INSTANTIATE_TEST_SUITE_P(Cavp, NistSha256Test,
                         testing::Values(NistFile{"SHA256ShortMsg.rsp", 65},
                                         NistFile{"SHA256LongMsg.rsp", 64}));

class WycheproofTest : public testing::TestWithParam<const char*> {};

// "valid" must verify; "invalid" and "acceptable" (a DigestInfo without its
// NULL parameters) must not.
TEST_P(WycheproofTest, EveryCaseGivesItsExpectedAnswer) {
  std::string text = test::ReadFile(test::DataPath(std::string("wycheproof/") + GetParam()));
  test::Json root;
  ASSERT_TRUE(test::JsonReader(text).Read(&root));
  ASSERT_EQ(root["algorithm"].text, "RSASSA-PKCS1-v1_5");
  int total = 0, valid = 0, invalid = 0, acceptable = 0;
  for (const test::Json& group : root["testGroups"].items) {
    ASSERT_EQ(group["sha"].text, "SHA-256");
    std::string err;
    // The same key as a bare PKCS#1 RSAPublicKey is not a key text.
    EXPECT_FALSE(SetRawPub(test::Pem("RSA PUBLIC KEY", Hex(group["publicKeyAsn"].text)), &err));
    ASSERT_TRUE(SetRawPub(group["publicKeyPem"].text, &err)) << err;
    for (const test::Json& t : group["tests"].items) {
      SCOPED_TRACE("tcId " + t["tcId"].text + " " + t["comment"].text);
      const std::string& result = t["result"].text;
      Bytes msg = Hex(t["msg"].text);
      Bytes sig = Hex(t["sig"].text);
      std::string log;
      bool ok = test::VerifyLogged(test::Sha256(std::string(msg.begin(), msg.end())), sig, &log);
      ++total;
      if (result == "valid") {
        ++valid;
        EXPECT_TRUE(ok) << log;
        EXPECT_EQ(log, "");
      } else {
        ASSERT_TRUE(result == "invalid" || result == "acceptable") << result;
        ++(result == "invalid" ? invalid : acceptable);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(IsVerifyFailure(log)) << log;
      }
    }
  }
  EXPECT_EQ(std::to_string(total), root["numberOfTests"].text);
  RecordProperty("cases", total);
  RecordProperty("valid", valid);
  RecordProperty("invalid", invalid);
  RecordProperty("acceptable", acceptable);
  std::printf("Wycheproof %s: %d cases (%d valid, %d invalid, %d acceptable)\n", GetParam(),
              total, valid, invalid, acceptable);
}

INSTANTIATE_TEST_SUITE_P(RsaPkcs1Sha256, WycheproofTest,
                         testing::Values("rsa_signature_2048_sha256_test.json",
                                         "rsa_signature_3072_sha256_test.json",
                                         "rsa_signature_4096_sha256_test.json"));

}  // namespace
}  // namespace sigverify
