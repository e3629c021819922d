// The privilege step run before every command.
#pragma once

#include <string>

namespace loginuid {

// Sets the user id, then the group id, of the whole process to 0 and logs
// "set UID to 0". On failure logs an error line and returns false with the
// lower-cased system description ("operation not permitted") in *err.
bool SetUIDZero(std::string* err);

// The root command's pre-run hook: raises the log level to debug when
// `verbose`, then runs SetUIDZero. On failure writes "Failed to drop
// loginuid: <text>" on standard error and ends the process with status 99.
void PreRun(bool verbose);

}  // namespace loginuid
