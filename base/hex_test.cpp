/*
 * Checks the hexadecimal writer and reader against each other: bytes written as text must decode
 * to the same bytes, and malformed text must be refused with an exact message.
 */
#include "base/hex.h"

#include "gtest/gtest.h"

namespace base {
namespace {

// Lower case, two digits a byte, high digit first; the digits read back.
TEST(AppendHexByte, TwoLowerCaseDigitsThatReadBack) {
  const std::vector<std::uint8_t> written{0x00, 0x09, 0x0a, 0x7f, 0x80, 0xab, 0xf0, 0xff};
  std::string text;
  for (std::uint8_t byte : written) AppendHexByte(&text, byte);
  EXPECT_EQ(text, "00090a7f80abf0ff");
  std::vector<std::uint8_t> bytes;
  std::string err;
  ASSERT_TRUE(DecodeHex(text, &bytes, &err)) << err;
  EXPECT_EQ(bytes, written);
  EXPECT_EQ(HexDigit(0x1c), 'c');  // the low four bits only
}

TEST(DecodeHex, EitherCase) {
  std::vector<std::uint8_t> bytes;
  std::string err;
  ASSERT_TRUE(DecodeHex("00ffAb10", &bytes, &err)) << err;
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x00, 0xff, 0xab, 0x10}));
  // The vector still holds the four bytes decoded above, so this also requires DecodeHex to
  // replace old content; empty text is valid and gives no bytes.
  ASSERT_TRUE(DecodeHex("", &bytes, &err));
  EXPECT_TRUE(bytes.empty());
}

// When two faults meet, the bad digit wins: 00z has three characters, yet the message names offset
// 2 and not the odd length.
TEST(DecodeHex, Refusals) {
  const std::pair<std::string, std::string> cases[] = {
      {"abc", "odd length hexadecimal string"},
      {"TEMPLATE", "invalid hexadecimal digit at offset 0"},
      {"0g", "invalid hexadecimal digit at offset 1"},
      {"00 1", "invalid hexadecimal digit at offset 2"},
      {"00z", "invalid hexadecimal digit at offset 2"},
  };
  for (const auto& [hex, message] : cases) {
    std::vector<std::uint8_t> bytes;
    std::string err;
    EXPECT_FALSE(DecodeHex(hex, &bytes, &err)) << hex;
    EXPECT_EQ(err, message) << hex;
  }
}

}  // namespace
}  // namespace base
