// Bytes of a caller's choosing, shown so that they can do nothing: the one
// rule for every text of the tool's own that may hold them (a path in a
// refusal, a value in an audit record). Texts the tool's interface fixes
// (the command-line layer's quoting of a word) keep their own form.
#pragma once

#include <string>
#include <string_view>

namespace base {

// `text` with every byte that does not begin a well-formed UTF-8 character,
// and every character that moves the cursor, ends a line, starts a terminal
// sequence or reorders the text around it (C0 and C1 controls, DEL, the
// bidirectional marks and line separators), written as "\xHH" per byte; a
// backslash as "\\", so that no escape can be forged; each character of
// `alsoHex` (a field separator) as "\xHH" too.
std::string EscapeHostile(std::string_view text, std::string_view alsoHex = {});

// "\xHH", lower-case: the one escape of a byte shown as hexadecimal.
void AppendHexEscape(std::string* out, unsigned char byte);

}  // namespace base
