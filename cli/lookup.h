// Finding the command that the words of a command line name.
#pragma once

#include <string>

#include "cli/command.h"

namespace cli {

struct LookupResult {
  Command* cmd = nullptr;
  Args rest;             // the words without the command names found
  std::string matchedName;  // the name or alias that matched the result, if any
};

// Descends from the root one matching command word at a time. Fails with
// "unknown command ..." when the words stop at a root that has children but
// still hold a command word. `request`, when given, is the root's unlisted
// completion request: a command word at the root that names it finds it,
// after the root's own children, and it counts as a child of the root.
bool Lookup(Command& root, Args words, LookupResult* result, std::string* err,
            Command* request = nullptr);

// Whether the first command word of `words` at the root names `request`
// rather than one of the root's own children.
bool NamesRequest(const Command& root, const Command& request, const Args& words);

}  // namespace cli
