// The build settings of the copy of the tool a program is linked into. Each
// copy that tov_add_tool builds defines this once, in <copy>_settings, from
// the texts embedded at build time; the libraries never call it.
#pragma once

#include "tov_privileged_cmd/cmd/settings.h"

namespace commands {

Settings BuiltInSettings();

}  // namespace commands
