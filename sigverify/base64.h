// Standard base64 as PEM bodies carry it.
#pragma once

#include <string>
#include <string_view>

namespace sigverify {

// Decodes standard base64 (alphabet A-Z a-z 0-9 + /) in groups of four
// characters, the last group padded with "=" as needed. Blanks, tabs,
// carriage returns and line feeds anywhere are ignored; any other character,
// a missing or misplaced "=", or anything after the padded group is an error.
bool DecodeBase64(std::string_view text, std::string* out);

}  // namespace sigverify
