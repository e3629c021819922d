// Filling the completion script templates: placeholders, identifiers and the
// quoting each shell needs for the program names.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cli {

// `name` with every byte outside [A-Za-z0-9_] replaced by '_', for use in
// function and variable names.
std::string ScriptIdentifier(std::string_view name);

// `name` fit for a comment line: control characters become '?'.
std::string CommentText(std::string_view name);

// `text` with each "@KEY@" of `values` replaced by its value. Placeholders
// that are not listed stay as they are.
std::string FillTemplate(std::string_view text,
                         const std::vector<std::pair<std::string, std::string>>& values);

// One word quoted for the shell: POSIX (bash, zsh) 'it'\''s', fish 'it\'s',
// PowerShell 'it''s'.
std::string PosixQuote(std::string_view word);
std::string FishQuote(std::string_view word);
std::string PowerShellQuote(std::string_view word);

// The words quoted with `quote` and joined by `separator`.
std::string JoinQuoted(const std::vector<std::string>& words, std::string (*quote)(std::string_view),
                       std::string_view separator);

// The request the scripts make: "__complete", or "__completeNoDesc" without
// descriptions.
std::string_view CompletionRequest(bool descriptions);

}  // namespace cli
