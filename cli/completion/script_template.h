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

// How a shell quotes a program name, and what joins the quoted names.
struct ProgramList {
  std::string (*quote)(std::string_view);
  std::string_view separator;
};

// `text` with the placeholders every script has filled, and `extra` as well:
// NAME (the root's name for comments), ID (the same fit for identifiers),
// REQUEST, PROTOCOL (the comment lines that describe the exchange with the
// program) and PROGRAMS (quoted and joined as `list` says).
std::string FillScript(std::string_view text, std::string_view name,
                       const std::vector<std::string>& programs, bool descriptions, ProgramList list,
                       std::vector<std::pair<std::string, std::string>> extra = {});

}  // namespace cli
