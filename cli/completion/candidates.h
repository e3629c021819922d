// What a completion request offers for the word under the cursor.
#pragma once

#include <string>

#include "cli/command.h"

namespace cli {

// The candidates for the last of `args` after the words before it. A failure
// yields its reason in *reason. `requestHelp` is the help flag of the running
// request, which a line completing the request itself sees.
bool CompletionsFor(Command& root, const Args& args, Completions* result, std::string* reason,
                    Flag* requestHelp = nullptr);

}  // namespace cli
