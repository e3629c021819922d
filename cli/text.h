// Small text helpers shared by the layer's messages and tables.
#pragma once

#include <string>
#include <string_view>

#include "cli/command.h"

namespace cli {

// A list as %v prints it: [a b].
std::string FormatList(const Args& list);

}  // namespace cli
