#include "sigverify/pem.h"

#include "sigverify/base64.h"

namespace sigverify {
namespace {

constexpr std::string_view BEGIN_PREFIX = "-----BEGIN ";
constexpr std::string_view END_PREFIX = "-----END ";
constexpr std::string_view DASHES = "-----";
constexpr std::size_t NONE = std::string_view::npos;

struct Line {
  std::string_view text;  // without its line end and trailing blanks and tabs
  std::size_t end;        // offset of its line feed, or the text's size
  std::size_t next;       // offset of the following line, or NONE
};

Line ReadLine(std::string_view raw, std::size_t start) {
  std::size_t lf = raw.find('\n', start);
  std::size_t end = lf == NONE ? raw.size() : lf;
  std::string_view text = raw.substr(start, end - start);
  if (lf != NONE && text.ends_with('\r')) text.remove_suffix(1);
  while (text.ends_with(' ') || text.ends_with('\t')) text.remove_suffix(1);
  return {text, end, lf == NONE ? NONE : lf + 1};
}

// A begin line is "-----BEGIN ", a label and "-----", with nothing else.
bool BeginLabel(std::string_view text, std::string_view* label) {
  if (text.size() < BEGIN_PREFIX.size() + DASHES.size()) return false;
  if (!text.starts_with(BEGIN_PREFIX) || !text.ends_with(DASHES)) return false;
  *label = text.substr(BEGIN_PREFIX.size(),
                       text.size() - BEGIN_PREFIX.size() - DASHES.size());
  return true;
}

bool IsEndLine(std::string_view text, std::string_view label) {
  return text.size() == END_PREFIX.size() + label.size() + DASHES.size() &&
         text.starts_with(END_PREFIX) && text.ends_with(DASHES) &&
         text.substr(END_PREFIX.size(), label.size()) == label;
}

// The candidate whose begin line (with `label`) ends at `lf`: its header
// lines are skipped, the body runs to the first line feed followed by
// "-----END ", and that end line must close the same label. *resume is where
// the search goes on when the candidate is broken.
bool DecodeCandidate(std::string_view raw, std::string_view label, std::size_t lf,
                     std::size_t next, std::size_t* resume, std::string* der,
                     std::vector<std::string_view>* headers) {
  while (next != NONE) {
    Line header = ReadLine(raw, next);
    if (header.text.find(':') == NONE) break;
    if (headers != nullptr) headers->push_back(header.text);
    lf = header.end;
    next = header.next;
  }
  *resume = next;
  if (lf >= raw.size()) return false;
  std::size_t endLf = raw.find("\n-----END ", lf);
  if (endLf == NONE) return false;
  if (!IsEndLine(ReadLine(raw, endLf + 1).text, label)) return false;
  return DecodeBase64(raw.substr(lf, endLf - lf), der);
}

}  // namespace

bool FirstPemBlock(std::string_view raw, std::string* der,
                   std::vector<std::string_view>* headers) {
  std::size_t start = 0;
  while (start != NONE) {
    Line line = ReadLine(raw, start);
    std::string_view label;
    if (!BeginLabel(line.text, &label)) {
      start = line.next;
      continue;
    }
    if (headers != nullptr) headers->clear();
    if (DecodeCandidate(raw, label, line.end, line.next, &start, der, headers)) return true;
  }
  return false;
}

}  // namespace sigverify
