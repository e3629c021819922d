#include "packaging/roff.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace manpage {

namespace {

// Decodes the UTF-8 sequence at text[*i] and advances *i past it; false for
// a byte that does not start a well-formed sequence (then *i moves one byte).
bool DecodeUtf8(std::string_view text, std::size_t* i, std::uint32_t* code) {
  const auto lead = static_cast<unsigned char>(text[*i]);
  std::size_t length = 0;
  std::uint32_t value = 0;
  std::uint32_t minimum = 0;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    value = lead & 0x1fu;
    minimum = 0x80;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    value = lead & 0x0fu;
    minimum = 0x800;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    value = lead & 0x07u;
    minimum = 0x10000;
  } else {
    ++*i;
    return false;
  }
  if (*i + length > text.size()) {
    ++*i;
    return false;
  }
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[*i + k]);
    if ((next & 0xc0u) != 0x80u) {
      ++*i;
      return false;
    }
    value = value << 6 | (next & 0x3fu);
  }
  if (value < minimum || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) {
    ++*i;
    return false;
  }
  *i += length;
  *code = value;
  return true;
}

std::string CodePoint(std::uint32_t code) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "\\[u%04X]", static_cast<unsigned>(code));
  return buf;
}

bool IsIndented(std::string_view line) {
  return line.starts_with('\t') || line.starts_with("  ");
}

std::string_view TrimRight(std::string_view line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) {
    line.remove_suffix(1);
  }
  return line;
}

std::string_view TrimLeft(std::string_view line) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  return line;
}

}  // namespace

std::string Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      std::uint32_t code = 0;
      out += DecodeUtf8(text, &i, &code) ? CodePoint(code) : "?";
      continue;
    }
    ++i;
    switch (c) {
      case '\\': out += "\\e"; break;
      case '-': out += "\\-"; break;
      case '"': out += "\\(dq"; break;
      case '\t': out += ' '; break;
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
    lines.push_back(TrimRight(text.substr(0, nl)));
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  std::string out;
  bool wrote = false;      // something was set already
  bool paragraph = false;  // an empty line since then
  bool literal = false;    // inside an indented block
  for (std::string_view line : lines) {
    if (line.empty()) {
      paragraph = wrote;
      continue;
    }
    const bool indented = IsIndented(line);
    if (literal && (!indented || paragraph)) {
      out += ".fi\n.RE\n";
      literal = false;
    }
    if (paragraph) out += ".PP\n";
    if (indented && !literal) {
      out += ".RS 4\n.nf\n";
      literal = true;
    }
    out += TextLine(TrimLeft(line)) + "\n";
    wrote = true;
    paragraph = false;
  }
  if (literal) out += ".fi\n.RE\n";
  return out;
}

}  // namespace manpage
