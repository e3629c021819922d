/*
 * Builds the "Did you mean this?" text by comparing the typed word with each available child of
 * the root, ignoring ASCII case.
 */
#include "cli/suggest.h"

#include <algorithm>
#include <vector>

#include "cli/listing.h"

namespace cli {

namespace {

// Two edits cover a swap of neighbouring letters, which counts as two substitutions: "tset" is at
// distance 2 from "test".
constexpr std::size_t MAX_DISTANCE = 2;

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// Levenshtein distance over bytes.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  // One row of the table is enough: row[j] still holds the previous line's value until it is
  // overwritten, and diagonal saves the one before it.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      const std::size_t substitute = diagonal + (a[i - 1] == b[j - 1] ? 0 : 1);
      row[j] = std::min({above + 1, row[j - 1] + 1, substitute});
      diagonal = above;
    }
  }
  return row[b.size()];
}

bool WithinDistance(std::string_view a, std::string_view b) {
  // The distance is at least the difference in length: a word of any size
  // costs nothing against short names.
  const std::size_t gap = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
  // The length check comes first so that the table is never built for a very long word.
  return gap <= MAX_DISTANCE && EditDistance(a, b) <= MAX_DISTANCE;
}

}  // namespace

std::string SuggestionText(const Command& root, std::string_view typed) {
  const std::string word = Lower(typed);
  std::string text;
  for (const Command* child : root.Commands()) {
    if (!IsAvailable(*child)) continue;
    const std::string name = Lower(child->Name());
    // The prefix test catches short beginnings such as "disk" for "disk_checks", which are many
    // edits away. An empty word is a prefix of every name.
    if (WithinDistance(word, name) || name.starts_with(word)) {
      text += '\t';
      text += child->Name();
      text += '\n';
    }
  }
  return text.empty() ? text : "\n\nDid you mean this?\n" + text;
}

}  // namespace cli
