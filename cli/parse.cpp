/*
 * Walks the words of a command line once, left to right, and sorts them into flags and positional
 * words. ParseFlags owns the index and passes its address to ParseLong or ParseShortGroup, which
 * advance it when a flag takes the following word as its value. Flags are set as they are met, so
 * a failure leaves the earlier ones assigned.
 */
#include "cli/parse.h"

#include "cli/quote.h"

namespace cli {

namespace {

// "--name", "--name=value" or "--name value"; *i moves past a consumed value.
bool ParseLong(const FlagSet& set, const Args& words, std::size_t* i, std::string* err) {
  const std::string& word = words[*i];
  const std::string_view body = std::string_view(word).substr(2);
  // ParseFlags handles a bare "--" before calling here, so body holds at least one character and
  // body[0] exists.
  if (body[0] == '-' || body[0] == '=') {
    *err = "bad flag syntax: " + word;
    return false;
  }
  const std::size_t eq = body.find('=');
  const std::string_view name = body.substr(0, eq);
  Flag* flag = set.Lookup(name);
  if (flag == nullptr) {
    *err = "unknown flag: --" + std::string(name);
    return false;
  }
  if (eq != std::string_view::npos) return flag->Set(body.substr(eq + 1), err);
  // A flag with an implied value never takes the next word: "--force false" sets force and leaves
  // "false" positional.
  if (!flag->impliedValue.empty()) return flag->Set(flag->impliedValue, err);
  // The next word is taken even when it starts with a dash, so "--nic -v" sets nic to "-v".
  if (*i + 1 < words.size()) return flag->Set(words[++*i], err);
  *err = "flag needs an argument: " + word;
  return false;
}

// A group of shorthand letters after a single "-"; *i moves past a consumed value.
bool ParseShortGroup(const FlagSet& set, const Args& words, std::size_t* i, std::string* err) {
  std::string_view group = std::string_view(words[*i]).substr(1);
  while (!group.empty()) {
    const char letter = group[0];
    Flag* flag = set.FindShorthand(letter);
    if (flag == nullptr) {
      *err = "unknown shorthand flag: " + QuoteByte(static_cast<unsigned char>(letter)) + " in -" +
             std::string(group);
      return false;
    }
    // "-n=eth0" drops the "=" and sets "eth0". "-n=" is too short for this test and falls through,
    // so the value becomes "=" itself.
    if (group.size() > 2 && group[1] == '=') return flag->Set(group.substr(2), err);
    if (!flag->impliedValue.empty()) {
      if (!flag->Set(flag->impliedValue, err)) return false;
      group.remove_prefix(1);
      continue;
    }
    if (group.size() > 1) return flag->Set(group.substr(1), err);
    if (*i + 1 < words.size()) return flag->Set(words[++*i], err);
    *err = "flag needs an argument: " + QuoteByte(static_cast<unsigned char>(letter)) + " in -" +
           std::string(group);
    return false;
  }
  return true;
}

}  // namespace

bool ParseFlags(const FlagSet& set, const Args& words, ParseResult* result, std::string* err) {
  result->positional.clear();
  result->dashDash = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // An empty word and a lone "-" are positional.
    if (word.size() < 2 || word[0] != '-') {
      result->positional.push_back(word);
      continue;
    }
    if (word == "--") {
      result->dashDash = true;
      result->positional.insert(result->positional.end(),
                                words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end());
      return true;
    }
    const bool ok = word[1] == '-' ? ParseLong(set, words, &i, err)
                                   : ParseShortGroup(set, words, &i, err);
    if (!ok) return false;
  }
  return true;
}

}  // namespace cli
