// Small text helpers shared by the layer's messages and tables.
#pragma once

#include <string>
#include <string_view>

#include "cli/command.h"

namespace cli {

// Without trailing spaces, tabs, line breaks, vertical tabs and form feeds.
std::string_view TrimRightSpace(std::string_view text);
// The same on both ends.
std::string_view TrimSpace(std::string_view text);

// A list as %v prints it: [a b].
std::string FormatList(const Args& list);

}  // namespace cli
