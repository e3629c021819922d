/*
 * Turns plain text into man(7) input that prints as it was typed. Escape handles characters,
 * TextLine adds the guard for the start of a line, and Block splits a description, sends its
 * nonblank lines through TextLine and writes the paragraph and indent requests itself. Callers
 * give Bold and Block raw text, because escaping twice would print the backslashes.
 */
#include "packaging/roff.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "base/trim.h"
#include "base/utf8.h"

namespace manpage {

namespace {

std::string CodePoint(std::uint32_t code) {
  char buf[16];
  // At least four digits, more when needed: 00E9, but 1F511.
  std::snprintf(buf, sizeof buf, "\\[u%04X]", static_cast<unsigned>(code));
  return buf;
}

bool IsIndented(std::string_view line) {
  return line.starts_with('\t') || line.starts_with("  ");
}

}  // namespace

std::string Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      char32_t code = 0;
      const std::size_t length = base::DecodeUtf8(text.substr(i), &code);
      out += length != 0 ? CodePoint(code) : "?";
      // A failed decode skips one byte, so E0 80 AF gives three question marks.
      i += length != 0 ? length : 1;
      continue;
    }
    ++i;
    switch (c) {
      case '\\': out += "\\e"; break;
      case '-': out += "\\-"; break;
      case '"': out += "\\(dq"; break;
      case '\t': out += ' '; break;
      // A line feed ends up here too, so split text into lines before escaping it.
      default: out += (c < 0x20 || c == 0x7f) ? '?' : static_cast<char>(c);
    }
  }
  return out;
}

std::string Bold(std::string_view text) { return "\\fB" + Escape(text) + "\\fR"; }

std::string TextLine(std::string_view text) { return GuardedLine(Escape(text)); }

std::string GuardedLine(std::string escaped) {
  if (escaped.starts_with('.') || escaped.starts_with('\'') || escaped.starts_with(' ')) {
    escaped.insert(0, "\\&");
  }
  return escaped;
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    lines.push_back(text.substr(0, nl));
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
  }
  return lines;
}

std::string Block(std::string_view text) {
  std::vector<std::string_view> lines;
  while (true) {
    const std::size_t nl = text.find('\n');
    // Trimming first makes a line of blanks count as empty.
    lines.push_back(base::TrimRight(text.substr(0, nl), " \t\r"));
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  std::string out;
  bool wrote = false;      // something was set already
  bool paragraph = false;  // an empty line since then
  bool literal = false;    // inside an indented block
  for (std::string_view line : lines) {
    if (line.empty()) {
      // Empty lines before the first text add no .PP.
      paragraph = wrote;
      continue;
    }
    const bool indented = IsIndented(line);
    // An empty line also ends a literal block, so .fi and .RE come before .PP.
    if (literal && (!indented || paragraph)) {
      out += ".fi\n.RE\n";
      literal = false;
    }
    if (paragraph) out += ".PP\n";
    if (indented && !literal) {
      out += ".RS 4\n.nf\n";
      literal = true;
    }
    out += TextLine(base::TrimLeft(line, " \t")) + "\n";
    wrote = true;
    paragraph = false;
  }
  if (literal) out += ".fi\n.RE\n";
  return out;
}

}  // namespace manpage
