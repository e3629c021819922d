#include "cli/lookup.h"

#include <algorithm>

#include "cli/quote.h"
#include "cli/suggest.h"

namespace cli {

namespace {

bool TakesNoValue(const Flag* flag) { return flag != nullptr && !flag->impliedValue.empty(); }

bool IsCalled(const Command& cmd, std::string_view word) {
  const std::vector<std::string>& aliases = cmd.Fields().aliases;
  return cmd.Name() == word || std::find(aliases.begin(), aliases.end(), word) != aliases.end();
}

Command* FindChild(const Command& cmd, std::string_view word, Command* request) {
  for (Command* child : cmd.Commands()) {
    if (IsCalled(*child, word)) return child;
  }
  return request != nullptr && IsCalled(*request, word) ? request : nullptr;
}

constexpr std::size_t NO_COMMAND_WORD = static_cast<std::size_t>(-1);

// The index of the first word that names a command, judged by the flags of
// `merged`: words that are flags, and the values that such flags would take
// from the next word, are passed over; "--" ends the search.
std::size_t FindCommandWord(const FlagSet& merged, const Args& words) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string_view word = words[i];
    if (word == "--") return NO_COMMAND_WORD;
    if (word.empty()) continue;
    if (word[0] != '-') return i;
    if (word.find('=') != std::string_view::npos) continue;
    // A flag not defined here counts as one that takes the next word.
    const bool takesNext = word.starts_with("--")
                               ? !TakesNoValue(merged.Lookup(word.substr(2)))
                               : word.size() == 2 && !TakesNoValue(merged.FindShorthand(word[1]));
    if (takesNext) ++i;
  }
  return NO_COMMAND_WORD;
}

}  // namespace

bool NamesRequest(const Command& root, const Command& request, const Args& words) {
  const std::size_t at = FindCommandWord(root.MergedFlags(), words);
  return at != NO_COMMAND_WORD && FindChild(root, words[at], nullptr) == nullptr &&
         IsCalled(request, words[at]);
}

bool Lookup(Command& root, Args words, LookupResult* result, std::string* err, Command* request) {
  Command* cmd = &root;
  std::string matchedName;
  // Each round removes one word, so the descent ends even in a tree with a cycle.
  for (;;) {
    const std::size_t at = FindCommandWord(cmd->MergedFlags(), words);
    if (at == NO_COMMAND_WORD) break;
    Command* child = FindChild(*cmd, words[at], cmd == &root ? request : nullptr);
    if (child == nullptr) break;
    matchedName = std::move(words[at]);
    words.erase(words.begin() + static_cast<std::ptrdiff_t>(at));
    cmd = child;
  }
  if (cmd == &root && (!root.Commands().empty() || request != nullptr)) {
    const std::size_t at = FindCommandWord(root.MergedFlags(), words);
    if (at != NO_COMMAND_WORD) {
      *err = "unknown command " + Quote(words[at]) + " for " + Quote(root.CommandPath()) +
             SuggestionText(root, words[at]);
      return false;
    }
  }
  result->cmd = cmd;
  result->rest = std::move(words);
  result->matchedName = std::move(matchedName);
  return true;
}

}  // namespace cli
