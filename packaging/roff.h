// Text from the command tree set as man(7) input. Descriptions are data, not
// markup: nothing in them may start a request or an escape sequence.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace manpage {

// Escapes text for use inside a line of roff input or a quoted macro
// argument: backslashes, hyphen-minus (as \-, so options and paths copy
// back as typed), double quotes, and every character outside printable
// ASCII (as \[uXXXX]; tabs become spaces; other control characters and
// invalid UTF-8 become \[uFFFD]).
std::string Escape(std::string_view text);

// Escaped text in bold: a name to type as it stands.
std::string Bold(std::string_view text);

// One text line: Escape, with a leading zero-width character when the line
// would otherwise start with a control character ('.' or '\'') or with a
// space (which forces a break).
std::string TextLine(std::string_view text);
// The same for a line already escaped, which may hold font changes.
std::string GuardedLine(std::string escaped);

// The lines of a text; a final line break ends the last line.
std::vector<std::string_view> Lines(std::string_view text);

// A free-form description, which may span lines: runs of ordinary lines are
// filled together, an empty line starts a new paragraph, and lines indented
// with a tab or two spaces (commands to type) are set as literal, indented
// lines. The result ends with a line break, or is empty for blank text.
std::string Block(std::string_view text);

}  // namespace manpage
