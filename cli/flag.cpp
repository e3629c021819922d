/*
 * Turns flag definitions into records bound to program variables, and command-line text into
 * values for them. Both Define functions pass a filled record to Own, which either refuses it or
 * keeps it in owned_ and lists its address in flags_. AddFlag lists an address without owning it,
 * so the defining set must stay alive while other sets use the flag. Because the record is shared,
 * a Set or MarkRequired made through one set shows in the others.
 */
#include "cli/flag.h"

#include "cli/command.h"
#include "cli/quote.h"

namespace cli {

namespace {

bool ParseBool(std::string_view text, bool* value) {
  for (std::string_view yes : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (text == yes) {
      *value = true;
      return true;
    }
  }
  for (std::string_view no : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (text == no) {
      *value = false;
      return true;
    }
  }
  return false;
}

// How a flag is named in a rejected-value message.
std::string Label(const Flag& flag) {
  std::string label;
  if (flag.shorthand != 0) {
    label += '-';
    label += flag.shorthand;
    label += ", ";
  }
  return label + "--" + flag.name;
}

}  // namespace

bool Flag::Set(std::string_view value, std::string* err) {
  if (kind == FlagKind::Bool) {
    // Parsing goes to a local first, so a rejected word leaves both the variable and changed as
    // they were.
    bool parsed = false;
    if (!ParseBool(value, &parsed)) {
      *err = "invalid argument " + Quote(value) + " for " + Quote(Label(*this)) +
             " flag: bool: parsing " + Quote(value) + ": invalid syntax";
      return false;
    }
    if (boolVar != nullptr) *boolVar = parsed;
  } else if (stringVar != nullptr) {
    stringVar->assign(value);
  }
  changed = true;
  return true;
}

Flag* FlagSet::DefineBool(bool* p, std::string name, char shorthand, bool value, std::string usage) {
  Flag* flag = Own({.name = std::move(name),
                    .shorthand = shorthand,
                    .usage = std::move(usage),
                    .kind = FlagKind::Bool,
                    .defaultText = value ? "true" : "false",
                    .impliedValue = "true",
                    .boolVar = p});
  // The default is written only once Own has accepted the flag, so a refused definition leaves the
  // caller's variable alone.
  if (flag != nullptr && p != nullptr) *p = value;
  return flag;
}

Flag* FlagSet::DefineText(std::string* p, std::string name, char shorthand, std::string value,
                          std::string usage) {
  Flag* flag = Own({.name = std::move(name),
                    .shorthand = shorthand,
                    .usage = std::move(usage),
                    .kind = FlagKind::String,
                    .defaultText = value,
                    .stringVar = p});
  if (flag != nullptr && p != nullptr) *p = std::move(value);
  return flag;
}

Flag* FlagSet::Own(Flag flag) {
  if (Lookup(flag.name) != nullptr) return nullptr;
  if (flag.shorthand != 0 && FindShorthand(flag.shorthand) != nullptr) return nullptr;
  // Each record has its own heap allocation, so the addresses in flags_ stay valid as owned_
  // grows.
  owned_.push_back(std::make_unique<Flag>(std::move(flag)));
  flags_.push_back(owned_.back().get());
  return flags_.back();
}

void FlagSet::AddFlag(Flag* flag) {
  // Only the long name is compared; if shorthands clash, FindShorthand returns the flag added
  // first.
  if (flag == nullptr || Lookup(flag->name) != nullptr) return;
  flags_.push_back(flag);
}

Flag* FlagSet::Lookup(std::string_view name) const {
  for (Flag* flag : flags_) {
    if (flag->name == name) return flag;
  }
  return nullptr;
}

Flag* FlagSet::FindShorthand(char c) const {
  // Zero marks a flag without a shorthand and would otherwise match the first such flag.
  if (c == 0) return nullptr;
  for (Flag* flag : flags_) {
    if (flag->shorthand == c) return flag;
  }
  return nullptr;
}

bool FlagSet::MarkRequired(std::string_view name) {
  Flag* flag = Lookup(name);
  if (flag == nullptr) return false;
  flag->required = true;
  return true;
}

}  // namespace cli
