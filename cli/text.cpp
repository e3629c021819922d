/*
 * Joins words with single spaces inside brackets, without quoting them; an empty list gives [].
 */
#include "cli/text.h"

namespace cli {

std::string FormatList(const Args& list) {
  std::string text = "[";
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) text += ' ';
    text += list[i];
  }
  return text + "]";
}

}  // namespace cli
