// Moved to cli/completion/scripts.h; kept while tests/completion/print_script.cpp
// includes this path.
#pragma once

#include "cli/completion/scripts.h"
