// Moved to cli/completion/shells.h; kept while tov_privileged_cmd/gen_completions.cpp
// includes this path.
#pragma once

#include "cli/completion/shells.h"
