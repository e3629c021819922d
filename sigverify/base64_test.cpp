#include "sigverify/base64.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace sigverify {
namespace {

struct Case {
  std::string_view text;
  bool ok;
  const char* decoded;
};

TEST(DecodeBase64Test, Table) {
  const Case cases[] = {
      {"", true, ""},
      {"TWFu", true, "Man"},
      {"TWE=", true, "Ma"},
      {"TQ==", true, "M"},
      {"TWFuTQ==", true, "ManM"},
      {"+/+/", true, "\xfb\xff\xbf"},
      // Line breaks, CR LF, blanks and tabs anywhere, padding included.
      {" T W\tF\r\nu\n", true, "Man"},
      {"TQ= =\r\n", true, "M"},
      // Padding is required and only at the end of the last group.
      {"TQ", false, nullptr},
      {"TWE", false, nullptr},
      {"TQ=", false, nullptr},
      {"T===", false, nullptr},
      {"====", false, nullptr},
      {"TQ=A", false, nullptr},
      {"TQ==TWFu", false, nullptr},
      {"TWFu=", false, nullptr},
      {"TWFu====", false, nullptr},
      // Characters outside the standard alphabet, the URL-safe ones included.
      {"TW-u", false, nullptr},
      {"TW_u", false, nullptr},
      {"TW.u", false, nullptr},
      {"TWFu\v", false, nullptr},
      {std::string_view("TW\0u", 4), false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    std::string out = "untouched";
    EXPECT_EQ(DecodeBase64(c.text, &out), c.ok);
    EXPECT_EQ(out, c.ok ? c.decoded : "untouched");
  }
}

}  // namespace
}  // namespace sigverify
