/*
 * Converts bytes to lower-case hexadecimal and back; decoding takes digits of either case.
 */
#include "base/hex.h"

namespace base {

namespace {

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// The mask lets AppendHexByte pass a whole byte for its low digit: 0xab gives 'a' from the shifted
// call, then 'b'.
char HexDigit(unsigned value) { return "0123456789abcdef"[value & 0xf]; }

void AppendHexByte(std::string* out, unsigned char byte) {
  *out += HexDigit(byte >> 4);
  *out += HexDigit(byte);
}

bool DecodeHex(std::string_view hex, std::vector<std::uint8_t>* bytes, std::string* err) {
  bytes->clear();
  bytes->reserve(hex.size() / 2);
  // On a bad digit, the pairs decoded before it stay in *bytes.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    int high = DigitValue(hex[i]);
    int low = DigitValue(hex[i + 1]);
    if (high < 0 || low < 0) {
      *err = "invalid hexadecimal digit at offset " + std::to_string(high < 0 ? i : i + 1);
      return false;
    }
    bytes->push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  // A bad last digit is reported ahead of the odd length: "abg" names offset 2, while "abc" is
  // called odd.
  if (hex.size() % 2 != 0) {
    *err = DigitValue(hex.back()) < 0
               ? "invalid hexadecimal digit at offset " + std::to_string(hex.size() - 1)
               : "odd length hexadecimal string";
    return false;
  }
  return true;
}

}  // namespace base
