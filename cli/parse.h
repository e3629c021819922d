// The flag grammar: one pass over the words with one command's merged set.
#pragma once

#include <string>

#include "cli/command.h"

namespace cli {

struct ParseResult {
  Args positional;        // in order, including every word after "--"
  bool dashDash = false;  // a "--" ended flag parsing
};

// Assigns every flag of `words` through the flags of `set`; stops at the
// first failure with its message in *err.
bool ParseFlags(const FlagSet& set, const Args& words, ParseResult* result, std::string* err);

}  // namespace cli
