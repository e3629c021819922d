// Quoting for messages that echo words from the command line back to a
// terminal. Anything that could move the cursor, change the terminal's state,
// reorder text or hide itself is shown as an escape instead of being written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cli {

// "text" with backslash escapes for the double quote, the backslash, the
// named controls (\n, \t, ...), other ASCII controls and bytes that begin
// no well-formed UTF-8 character (\xHH), and characters beyond ASCII that
// do not show as themselves (\uHHHH, \UHHHHHHHH).
std::string Quote(std::string_view text);

// One byte of a shorthand group: 'x', with a backslash before a single quote
// or a backslash, a control escaped as Quote escapes it, and a byte above
// 0x7F as \xHH.
std::string QuoteByte(unsigned char c);

// [`a` `b`]: each word in back quotes, or as Quote writes it when it holds a
// back quote, a control other than tab, a character that does not show, or
// a byte that begins no well-formed UTF-8 character.
std::string QuoteList(const std::vector<std::string>& list);

}  // namespace cli
