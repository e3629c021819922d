// Finding the key block in PEM text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sigverify {

// Finds the first valid PEM block of `raw` and decodes its body into *der.
// Any label is taken and header lines are skipped; a candidate block that is
// broken (no matching end line, text after the end line, a body that is not
// base64) is passed over and the search goes on after its begin and header
// lines. Text after the block found is ignored. False when there is no valid
// block. When `headers` is given it receives the found block's header lines,
// each without its line end and trailing blanks and tabs.
bool FirstPemBlock(std::string_view raw, std::string* der,
                   std::vector<std::string_view>* headers = nullptr);

}  // namespace sigverify
