// Flags as data: one record per defined flag, shared by every set that
// includes it, bound to a process-wide variable.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

enum class FlagKind { Bool, String };

struct Flag {
  std::string name{};       // long name, case-sensitive
  char shorthand = 0;     // 0 when the flag has none
  std::string usage{};      // description
  FlagKind kind = FlagKind::String;
  std::string defaultText{};   // text form of the default
  std::string impliedValue{};  // "true" for booleans: never takes the next word
  bool changed = false;   // assigned from the command line
  bool required = false;
  bool hidden = false;
  bool* boolVar = nullptr;
  std::string* stringVar = nullptr;

  // Assigns a value from the command line and sets `changed`. A boolean that
  // is not one of the accepted spellings fails with the full
  // "invalid argument ... flag: ..." message in *err.
  bool Set(std::string_view value, std::string* err);
  std::string_view TypeName() const { return kind == FlagKind::Bool ? "bool" : "string"; }
};

// An ordered set of flags. Flags defined through it are owned by it; flags
// added from another set are shared.
class FlagSet {
 public:
  // Define a flag owned by this set; the variable takes the default at once.
  // A long name or shorthand that the set already holds is refused: nothing
  // changes and the result is nullptr.
  Flag* DefineBool(bool* p, std::string name, char shorthand, bool value, std::string usage);
  Flag* DefineBool(bool* p, std::string name, bool value, std::string usage) {
    return DefineBool(p, std::move(name), 0, value, std::move(usage));
  }
  Flag* DefineText(std::string* p, std::string name, char shorthand, std::string value,
                   std::string usage);
  Flag* DefineText(std::string* p, std::string name, std::string value, std::string usage) {
    return DefineText(p, std::move(name), 0, std::move(value), std::move(usage));
  }

  void AddFlag(Flag* flag);  // shares a flag of another set (no-op if the name exists)
  Flag* Lookup(std::string_view name) const;
  Flag* FindShorthand(char c) const;  // the first flag with that shorthand
  bool MarkRequired(std::string_view name);  // false when no such flag
  const std::vector<Flag*>& All() const { return flags_; }  // in insertion order
  bool Empty() const { return flags_.empty(); }

 private:
  Flag* Own(Flag flag);
  std::vector<std::unique_ptr<Flag>> owned_;
  std::vector<Flag*> flags_;
};

}  // namespace cli
