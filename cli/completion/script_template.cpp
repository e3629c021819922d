/*
 * Builds a shell script from a template in one pass from left to right. FillScript derives the
 * common values from the root's name and the program names, puts them after the caller's own pairs
 * and hands the list to FillTemplate. Inserted values are not scanned again, so the protocol text,
 * which holds a placeholder of its own, is filled before it goes into the list. Each shell's
 * quoting rule travels as a function pointer, which lets JoinQuoted serve them all.
 */
#include "cli/completion/script_template.h"

namespace cli {

namespace {

// The same in every script: the exchange with the program, as a comment.
constexpr std::string_view PROTOCOL_COMMENT =
    "# On TAB this runs the program named by the first word of the line:\n"
    "#   <program> @REQUEST@ <words typed after it> <word under the cursor>\n"
    "# It prints one candidate per line (\"value\" or \"value<TAB>description\") and a\n"
    "# last line \":<directive>\". Directive bits: 1 error, complete nothing; 2 no\n"
    "# space after the word; 4 no file names when no candidate matches; 8 file\n"
    "# names with the extensions given as the candidates; 16 directories only,\n"
    "# inside the directory given as the first candidate if there is one.";

}  // namespace

std::string ScriptIdentifier(std::string_view name) {
  std::string id(name);
  for (char& c : id) {
    // The ranges are spelled out so that the locale has no say. Different names can end up the
    // same: "my-tool" and "my.tool" both give "my_tool".
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!keep) c = '_';
  }
  return id;
}

std::string CommentText(std::string_view name) {
  std::string text(name);
  for (char& c : text) {
    // Where char is signed, a byte from 0x80 up is negative and would pass the test for < 0x20
    // without the cast, turning UTF-8 letters into '?'. A newline let through would end the
    // comment line and leave the rest as script code.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return text;
}

std::string FillTemplate(std::string_view text,
                         const std::vector<std::pair<std::string, std::string>>& values) {
  std::string out;
  out.reserve(text.size() + 256);
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t at = text.find('@', pos);
    if (at == std::string_view::npos) break;
    out.append(text.substr(pos, at - pos));
    bool replaced = false;
    for (const auto& [key, value] : values) {
      const std::size_t end = at + 1 + key.size();
      // The bound is tested first, which keeps both text[end] and the substr start inside the
      // text. For "@ID@_x" with key "ID", at is 0 and end is 3, so scanning goes on at 4.
      if (end < text.size() && text[end] == '@' && text.substr(at + 1, key.size()) == key) {
        out.append(value);
        pos = end + 1;
        replaced = true;
        break;
      }
    }
    // Just the '@' is copied, not the text up to the next one, because that next '@' may open a
    // real placeholder. This is how zsh's own "${(@Q)words" gets through unchanged.
    if (!replaced) {
      out.push_back('@');
      pos = at + 1;
    }
  }
  // When the text ends with a placeholder, pos equals its size and substr gives an empty view.
  out.append(text.substr(pos));
  return out;
}

std::string PosixQuote(std::string_view word) {
  std::string out = "'";
  for (char c : word) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out.push_back(c);
    }
  }
  out.push_back('\'');
  return out;
}

std::string FishQuote(std::string_view word) {
  std::string out = "'";
  for (char c : word) {
    if (c == '\'' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('\'');
  return out;
}

std::string PowerShellQuote(std::string_view word) {
  std::string out = "'";
  for (char c : word) {
    if (c == '\'') out.push_back('\'');
    out.push_back(c);
  }
  out.push_back('\'');
  return out;
}

std::string JoinQuoted(const std::vector<std::string>& words, std::string (*quote)(std::string_view),
                       std::string_view separator) {
  std::string out;
  for (const std::string& word : words) {
    // The quote functions above turn even an empty word into two quotes, so a non-empty out means
    // that a word came before.
    if (!out.empty()) out.append(separator);
    out.append(quote(word));
  }
  return out;
}

std::string_view CompletionRequest(bool descriptions) {
  return descriptions ? "__complete" : "__completeNoDesc";
}

std::string FillScript(std::string_view text, std::string_view name,
                       const std::vector<std::string>& programs, bool descriptions, ProgramList list,
                       std::vector<std::pair<std::string, std::string>> extra) {
  const std::string request(CompletionRequest(descriptions));
  // FillTemplate takes the first matching key, so a pair the caller passed in wins over one of the
  // same name added here.
  extra.emplace_back("NAME", CommentText(name));
  extra.emplace_back("ID", ScriptIdentifier(name));
  extra.emplace_back("REQUEST", request);
  extra.emplace_back("PROTOCOL", FillTemplate(PROTOCOL_COMMENT, {{"REQUEST", request}}));
  extra.emplace_back("PROGRAMS", JoinQuoted(programs, list.quote, list.separator));
  return FillTemplate(text, extra);
}

}  // namespace cli
