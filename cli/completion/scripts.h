// The completion scripts for each shell. Each script registers completion for
// every name in `programs` and, on TAB, runs the program named by the first
// word of the line with __complete (or __completeNoDesc when `descriptions`
// is false) and the words typed after it, then acts on the candidates and the
// directive that the program prints. `name` is the root command's name; it
// labels the script and, made safe for identifiers, names its functions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cli {

std::string BashCompletion(std::string_view name, const std::vector<std::string>& programs,
                           bool descriptions);
std::string ZshCompletion(std::string_view name, const std::vector<std::string>& programs,
                          bool descriptions);
std::string FishCompletion(std::string_view name, const std::vector<std::string>& programs,
                           bool descriptions);
std::string PowerShellCompletion(std::string_view name, const std::vector<std::string>& programs,
                                 bool descriptions);

// The long description of `completion <shell>`: how to load the script of
// the root named `name`.
std::string BashLoadingHelp(const std::string& name);
std::string ZshLoadingHelp(const std::string& name);
std::string FishLoadingHelp(const std::string& name);
std::string PowerShellLoadingHelp(const std::string& name);

}  // namespace cli
